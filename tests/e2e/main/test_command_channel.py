"""The command road of the real shell: admission by the access table for window "main" on each
kind of origin, the dispatcher's names, the page guard of the gate and ready commands, argument
errors, events, and calls from a framed page of another origin."""

import re
import unittest

import pelun_e2e as e2e
from shell_pages import PANEL, page, report, shell, with_query

NOT_OWN = {
    "pelun_app_ready": "ready: not the application's own page",
    "pelun_gate_show": "gate: not the application's own page",
    "pelun_gate_open": "gate: not the application's own page",
}
GUARDED = list(NOT_OWN)
UNHANDLED = ["tolmi_devtools", "tolmi_private_window", "tolmi_set_options"]
NOT_IN_TABLE = ["pelun_nope", "PELUN_APP_READY", "Pelun_gate_show", "pelun_app_ready "]
CORE = ["plugin:app|name", "plugin:app|version", "plugin:app|identifier"]
CALLS = [[name, {}] for name in GUARDED + UNHANDLED + NOT_IN_TABLE + CORE]
CORE_ANSWERS = {"plugin:app|name": "Pelun-email", "plugin:app|version": "1.0.0",
                "plugin:app|identifier": "io.pelun.desktop.email"}

ADMITTED = [("web.pelun.io", "https"), ("pelun.app", "https"), ("a.b.pelun.io", "https")]
# The host "localhost" over https is a remote page like any other: only the application's own
# page scheme gets the local rules.
REFUSED = [("web.pelun.io", "http"), ("pelun.io", "https"), ("foreign.test", "https"),
           ("localhost", "https")]


def chain(stops):
    """The address of the first stop; each stop's page goes on to the next when it is done."""
    address = None
    for scheme, host, params in reversed(stops):
        if address is not None:
            params = dict(params, go=address)
        address = with_query("%s://%s/main/page.html" % (scheme, host), **params)
    return address


def channel_key(pid):
    """The channel key of the shell process pid, read from its memory, where the page API script
    holds it bound to the channel's name. Only a test can see it this way; a page never can."""
    bound = re.compile(rb'"([0-9a-f]{32})",\s*"__fw_ipc"')

    def scan():
        found = set()
        with open("/proc/%d/maps" % pid) as maps, open("/proc/%d/mem" % pid, "rb", 0) as mem:
            for line in maps:
                fields = line.split()
                start, end = (int(x, 16) for x in fields[0].split("-"))
                # Writable memory that maps no file; the web engine's huge reservations are
                # skipped.
                file_backed = len(fields) > 5 and fields[5].startswith("/")
                if not fields[1].startswith("rw") or file_backed or end - start > 256 << 20:
                    continue
                try:
                    mem.seek(start)
                    found.update(m.group(1).decode() for m in bound.finditer(mem.read(end - start)))
                except (OSError, ValueError, OverflowError):
                    continue
        return found or None

    keys = e2e.wait_until(scan, 15, 0.2, "the channel key in the shell's memory")
    assert len(keys) == 1, "more than one channel key: %d" % len(keys)
    return keys.pop()


def outcome(result):
    return ("ok", result["value"]) if result["ok"] else ("error", result["error"])


class CommandChannelTest(unittest.TestCase):
    def setUp(self):
        e2e.require_test_env()
        e2e.reset()

    def calls_on(self, origins):
        """Window "main" starts on the panel host and walks through the origins in order, each
        page making the same calls; gives {(host, scheme): {command: outcome}}."""
        stops = [(scheme, host, {"calls": CALLS}) for host, scheme in origins]
        if origins[0] != ("web.pelun.io", "https"):
            stops.insert(0, ("https", "web.pelun.io", {}))
        with shell([chain(stops)]):
            found = {}
            for host, scheme in origins:
                body = e2e.wait_for_report(
                    lambda b: b.get("test") == "calls" and b["host"] == host
                    and b["href"].startswith(scheme + ":"), timeout=30)["body"]
                found[(host, scheme)] = {r["command"]: outcome(r) for r in body["results"]}
            return found

    def test_admission_by_origin_and_the_dispatcher_names(self):
        results = self.calls_on(ADMITTED + REFUSED)
        for host, scheme in ADMITTED:
            got = results[(host, scheme)]
            with self.subTest(origin=(scheme, host)):
                for name in UNHANDLED:
                    self.assertEqual(got[name], ("error", "Command %s not found" % name))
                for name in NOT_IN_TABLE:
                    self.assertEqual(got[name], ("error", "Command %s not allowed by ACL" % name))
                for name in CORE:
                    self.assertEqual(got[name], ("ok", CORE_ANSWERS[name]))
                for name in GUARDED:
                    expected = ("ok", None) if host == "web.pelun.io" else ("error", NOT_OWN[name])
                    self.assertEqual(got[name], expected, name)
        for host, scheme in REFUSED:
            got = results[(host, scheme)]
            with self.subTest(origin=(scheme, host)):
                for name, _ in CALLS:
                    self.assertEqual(got[name], ("error", "Command %s not allowed by ACL" % name))

    def test_credentials_in_the_start_address_do_not_refuse_calls(self):
        # The access table's patterns name no user name or password, so they match any.
        start = PANEL.replace("https://", "https://u:pw@", 1)
        with shell([with_query(start, calls=[["pelun_app_ready", {}], ["plugin:app|name", {}]])]):
            results = [outcome(r) for r in report("calls")["results"]]
        self.assertEqual(results, [("ok", None), ("ok", "Pelun-email")])

    def test_argument_errors_carry_the_framework_texts(self):
        emit = "plugin:event|emit"
        missing = "invalid args `event` for command `%s`: command %s missing required key event" % (
            emit, emit)
        calls = [
            [emit, {}], [emit, []], [emit, "text"], [emit, None], [emit, {"event": 5}],
            # Commands without page arguments do not read them, whatever the page sends.
            ["pelun_app_ready", []], ["pelun_gate_show", "text"], ["pelun_gate_open", [1, 2]],
        ]
        with shell([with_query(PANEL, calls=calls)]):
            results = [outcome(r) for r in report("calls")["results"]]
        self.assertEqual(results[:4], [("error", missing)] * 4)
        kind, text = results[4]
        self.assertEqual(kind, "error")
        self.assertTrue(text.startswith("invalid args `event` for command `%s`: " % emit), text)
        self.assertNotIn("missing required key", text)
        self.assertEqual(results[5:], [("ok", None)] * 3)

    def test_bytes_payload_is_refused_for_a_keyed_argument(self):
        emit = "plugin:event|emit"
        expected = ("invalid args `event` for command `%s`: command %s expected a value for key "
                    "event but the IPC call used a bytes payload" % (emit, emit))
        with shell([with_query(PANEL, bytes=[[emit, "typed"], [emit, "buffer"],
                                             ["pelun_app_ready", "typed"]])]):
            results = [outcome(r) for r in report("bytes")["results"]]
        self.assertEqual(results, [("error", expected), ("error", expected), ("ok", None)])

    def test_events_reach_an_admitted_page_only(self):
        name = "pelun://e2e-event"
        refused = page("foreign.test", events=name)
        with shell([with_query(PANEL, events=name, go=refused)]):
            panel = report("events", host="web.pelun.io")
            foreign = report("events", host="foreign.test")
        self.assertEqual(panel["listen"], "ok")
        self.assertEqual(panel["emit"], "ok")
        self.assertEqual(panel["received"]["event"], name)
        self.assertEqual(panel["received"]["payload"], {"n": 7, "text": "\u067e"})
        self.assertEqual(foreign["listen"], "Command plugin:event|listen not allowed by ACL")
        self.assertEqual(foreign["emit"], "Command plugin:event|emit not allowed by ACL")
        self.assertEqual(foreign["received"], {"timedOut": "event"})

    def test_framed_page_of_another_origin_cannot_call(self):
        with shell([with_query(PANEL, frame="https://foreign.test/main/frame.html?near=1")]) as program:
            key = channel_key(program.pid)
            e2e.server().call("POST", "/__report", body={"test": "channel-key", "key": key})
            framed = report("frame", host="foreign.test")
        self.assertEqual(framed["ownApi"], "undefined")
        self.assertIn("SecurityError", framed["parentApi"])
        self.assertEqual(framed["handler"], "function")
        # Four guesses, then two forms of a key off by one character at each of its positions.
        self.assertEqual(len(framed["forged"]), 4 + 2 * len(key), framed)
        for forged in framed["forged"]:
            self.assertFalse(forged["ok"], forged)
            # Refused by the key check, not for being malformed: the page posts to the handler
            # directly, so it sees WebKit's Error around the text.
            self.assertEqual(forged["error"], "Error: Command pelun_app_ready not allowed by ACL",
                             forged)


if __name__ == "__main__":
    unittest.main()

"""Window "main" of the real shell: first page, preamble, title, size hints, the web engine's
environment, the permission policy and the command-line switch scan."""

import os
import unittest

import pelun_e2e as e2e
from shell_pages import PANEL, page, report, shell, with_query

WEBKIT_FLAGS = ("WEBKIT_DISABLE_DMABUF_RENDERER", "WEBKIT_DISABLE_COMPOSITING_MODE")


def webkit_child_environ(program, timeout=15.0):
    """The environment of one of WebKit's auxiliary processes started by the shell."""
    def find():
        for pid in e2e.descendants(program.pid):
            try:
                with open("/proc/%d/comm" % pid) as f:
                    comm = f.read().strip()
                if not comm.startswith("WebKit"):
                    continue
                with open("/proc/%d/environ" % pid, "rb") as f:
                    raw = f.read()
            except OSError:
                continue
            pairs = (item.split(b"=", 1) for item in raw.split(b"\0") if b"=" in item)
            return {k.decode(): v.decode(errors="replace") for k, v in pairs}
        return None
    return e2e.wait_until(find, timeout=timeout, what="a WebKit child process")


class WindowMainTest(unittest.TestCase):
    def setUp(self):
        e2e.require_test_env()
        e2e.reset()

    def test_panel_opens_with_preamble_title_and_size_hints(self):
        with shell(LANG="fa_IR.UTF-8") as program:
            boot = report("boot")
            window = e2e.find_window(pid=program.pid)
            self.assertEqual(e2e.window_title(window), "Quorin")
            self.assertEqual(e2e.min_size(window), (480, 360))
            e2e.screenshot(window, "window-main")
        self.assertEqual(boot["href"], PANEL)
        self.assertEqual(boot["panelUrl"], PANEL)
        self.assertEqual(boot["bootLang"], "fa")
        # The page's first script already saw the injected globals and the page API.
        early = boot["early"]
        self.assertTrue(early["hasPanelUrl"])
        self.assertEqual(early["panelUrl"], PANEL)
        self.assertEqual(early["bootLang"], "fa")
        self.assertEqual(early["shellApi"], "function")
        self.assertEqual(early["readyState"], "loading")
        loads = e2e.requests(path="/app/email", host="web.pelun.io")
        self.assertEqual(loads[0]["scheme"], "https")
        self.assertEqual(loads[0]["query_list"], [["standalone", "1"], ["sv", "1.0.0.15"]])

    def test_start_address_reaches_the_page_exactly(self):
        start = 'https://web.pelun.io/app/email?q="quoted"\\back\tslash'
        with shell([start], LANG="en_US.UTF-8") as program:
            boot = report("boot")
            self.assertEqual(e2e.window_title(e2e.find_window(pid=program.pid)), "Email")
        self.assertEqual(boot["panelUrl"], start)
        self.assertEqual(boot["early"]["panelUrl"], start)
        self.assertEqual(boot["bootLang"], "en")
        self.assertEqual(boot["host"], "web.pelun.io")

    def test_start_address_not_accepted_leaves_the_panel_address(self):
        for start in ("https://foreign.test/app/email?x=1", "http://web.pelun.io/app/email",
                      "https://sub.pelun.io/app/email", "web.pelun.io/app/email",
                      "--pelun-signout=1"):
            with self.subTest(start=start):
                e2e.reset()
                with shell([start], LC_ALL="C.UTF-8", LANG="de_DE.UTF-8"):
                    boot = report("boot")
                self.assertEqual(boot["href"], PANEL)
                self.assertEqual(boot["panelUrl"], PANEL)
                self.assertEqual(boot["bootLang"], "de")

    def test_title_follows_the_locale(self):
        cases = [
            ({"LANG": "C.UTF-8", "LANGUAGE": "fa"}, "Email"),
            ({"LANG": "en_US.UTF-8", "LANGUAGE": "fa:en"}, "Quorin"),
            ({"LC_ALL": "en_US.UTF-8", "LANG": "fa_IR.UTF-8"}, "Email"),
        ]
        for env, title in cases:
            with self.subTest(env=env):
                with shell(**env) as program:
                    self.assertEqual(e2e.window_title(e2e.find_window(pid=program.pid)), title)

    def test_webkit_flags_set_only_when_absent(self):
        dmabuf, compositing = WEBKIT_FLAGS
        cases = [
            ({dmabuf: None, compositing: None}, {dmabuf: "1", compositing: "1"}),
            ({dmabuf: "0", compositing: None}, {dmabuf: "0", compositing: "1"}),
            ({dmabuf: "", compositing: "0"}, {dmabuf: "", compositing: "0"}),
        ]
        for given, seen in cases:
            with self.subTest(given=given):
                with shell(**given) as program:
                    child = webkit_child_environ(program)
                self.assertEqual({name: child.get(name) for name in WEBKIT_FLAGS}, seen)

    def test_location_granted_on_the_start_host_only(self):
        # The panel asks, then goes to a foreign host and to a sub-domain, which ask as well.
        last = page("sub.pelun.io", geo="1")
        middle = page("foreign.test", geo="1", go=last)
        start = with_query(PANEL, geo="1", go=middle)
        with shell([start]):
            outcomes = {host: report("geo", host=host)
                        for host in ("web.pelun.io", "foreign.test", "sub.pelun.io")}
        self.assertEqual(outcomes["web.pelun.io"]["outcome"], "allowed", outcomes)
        self.assertEqual(outcomes["foreign.test"]["outcome"], "denied", outcomes)
        self.assertEqual(outcomes["sub.pelun.io"]["outcome"], "denied", outcomes)

    def test_no_display_ends_the_run_with_the_build_failure_text(self):
        done = e2e.run_program([e2e.shell_binary()], timeout=20,
                               env={"DISPLAY": None, "WAYLAND_DISPLAY": None})
        self.assertNotEqual(done.returncode, 0)
        self.assertEqual(done.stdout, "")
        self.assertRegex(done.stderr, r"(?m)^error while running pelun desktop shell: \S")
        self.assertEqual(e2e.requests(path="/app/.*"), [])

    def test_switch_anywhere_ends_the_run_without_a_window(self):
        binary = e2e.shell_binary()
        cases = [
            ("after_a_start_address", [binary, PANEL, "--pelun-signin-state"]),
            ("both_switches", [binary, "--pelun-signout", "--pelun-signin-state"]),
            # The program's own name counts as a position.
            ("program_name", ["bash", "-c", 'exec -a --pelun-signin-state "$0"', binary]),
        ]
        for name, argv in cases:
            with self.subTest(name):
                done = e2e.run_program(argv, timeout=20)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(done.stdout, "shared sign-in: signed out\n")
        self.assertEqual(e2e.requests(path="/app/.*"), [])


if __name__ == "__main__":
    unittest.main()

"""The page script in the real shell: the desktop bridge turns the panel's window messages into
speech commands (observed as the recorder spd-say's runs), and the launcher guard sends a window
that lands on the launcher's entry page back to its panel."""

import json
import os
import shutil
import tempfile
import time
import unittest
import urllib.parse

import pelun_e2e as e2e
from page_driver import PageDriver, driven_page

PANEL = "https://web.pelun.io/app/email?standalone=1&sv=1.0.0.15"
RECORDER = os.path.join(e2e.RECORDERS, "recorder")

# Posts messages to the page's own window, then collects the pongs for a while.
POST_AND_COLLECT = """
const pongs = [];
const listener = (e) => { if (e.data && e.data.type === "pelun.tts.pong") pongs.push(e.origin); };
window.addEventListener("message", listener);
for (const message of %s) window.postMessage(message, "*");
await new Promise((resolve) => setTimeout(resolve, %d));
window.removeEventListener("message", listener);
return pongs;
"""


def frame_page(host, messages, label):
    return "https://%s/bridge/frame.html?label=%s&msgs=%s" % (host, label, urllib.parse.quote(json.dumps(messages)))


class ShellCase(unittest.TestCase):
    def setUp(self):
        e2e.require_test_env()
        e2e.reset()
        self.bin = tempfile.mkdtemp(prefix="bridge-path-")
        self.addCleanup(shutil.rmtree, self.bin, True)
        os.symlink(shutil.which("which", path="/usr/bin:/bin"), os.path.join(self.bin, "which"))

    def start(self, start_address, speech=True, tag="main"):
        if speech:
            os.symlink(RECORDER, os.path.join(self.bin, "spd-say"))
        shell = e2e.start_shell([start_address], env=dict(e2e.NO_LOCALE, PATH=self.bin))
        self.addCleanup(shell.stop)
        page = PageDriver(tag, program=shell)
        page.wait_ready()
        return shell, page

    def runs(self, shell):
        return [call["argv"] for call in shell.recorded("spd-say")]


class DesktopBridgeTest(ShellCase):
    def post(self, page, messages, wait_ms=1200):
        return page.run(POST_AND_COLLECT % (json.dumps(messages), wait_ms))

    def spoken(self, shell, page, message):
        """The spd-say runs that one speak message caused."""
        before = len(self.runs(shell))
        self.post(page, [message], wait_ms=300)
        time.sleep(0.3)
        return self.runs(shell)[before:]

    def test_ping_gets_one_pong_per_ping_and_speak_and_stop_become_runs(self):
        shell, page = self.start(driven_page("main"))
        ready = page.wait_ready()
        self.assertTrue(ready["desktop"])
        self.assertEqual(self.post(page, [{"type": "pelun.tts.ping"}]), ["https://web.pelun.io"])
        self.assertEqual(self.post(page, [{"type": "pelun.tts.ping"}, {"type": "pelun.tts.ping"}]),
                         ["https://web.pelun.io", "https://web.pelun.io"])
        speak = {"type": "pelun.tts.speak"}
        cases = [
            ("defaults", dict(speak, text="salam"), [["-C"], ["-r", "0", "-l", "fa", "--", "salam"]]),
            ("cut_then_trimmed", dict(speak, text="   " + "a" * 500),
             [["-C"], ["-r", "0", "-l", "fa", "--", "a" * 397]]),
            ("white_space_past_the_cut", dict(speak, text="b" * 398 + "  c"),
             [["-C"], ["-r", "0", "-l", "fa", "--", "b" * 398]]),
            ("rate_2", dict(speak, text="x", rate=2), [["-C"], ["-r", "100", "-l", "fa", "--", "x"]]),
            ("rate_1_5_and_lang", dict(speak, text="x", rate=1.5, lang="en-US"),
             [["-C"], ["-r", "50", "-l", "en", "--", "x"]]),
            ("rate_0", dict(speak, text="x", rate=0), [["-C"], ["-r", "0", "-l", "fa", "--", "x"]]),
            ("rate_2_5", dict(speak, text="x", rate=2.5), [["-C"], ["-r", "0", "-l", "fa", "--", "x"]]),
            ("rate_text", dict(speak, text="x", rate="2"), [["-C"], ["-r", "0", "-l", "fa", "--", "x"]]),
            ("empty_lang_stays_empty", dict(speak, text="x", lang=""), [["-C"], ["-r", "0", "-l", "", "--", "x"]]),
            ("lang_not_a_text", dict(speak, text="x", lang=7), [["-C"], ["-r", "0", "-l", "fa", "--", "x"]]),
            ("only_white_space", dict(speak, text=" \n\t "), []),
            ("text_not_a_text", dict(speak, text=["x"]), []),
            ("no_text", dict(speak), []),
            ("stop", {"type": "pelun.tts.stop"}, [["-C"]]),
            ("other_type", {"type": "pelun.tts.pause", "text": "x"}, []),
            ("not_the_prefix", {"type": "pelun.ttsx.speak", "text": "x"}, []),
        ]
        for name, message, runs in cases:
            with self.subTest(name):
                self.assertEqual(self.spoken(shell, page, message), runs)

    def test_silent_without_speech(self):
        shell, page = self.start(driven_page("main"), speech=False)
        self.assertEqual(self.post(page, [{"type": "pelun.tts.ping"}, {"type": "pelun.tts.speak", "text": "x"}]), [])
        self.assertEqual(self.post(page, [{"type": "pelun.tts.ping"}]), [])
        # The probe asked once, and then only through tts_available: nothing was run.
        self.assertEqual(self.runs(shell), [])

    def test_on_a_fresh_page_a_stop_does_nothing_and_a_speak_right_after_a_ping_is_dropped(self):
        shell, page = self.start(driven_page("main"))
        self.assertEqual(self.post(page, [{"type": "pelun.tts.stop"}], wait_ms=500), [])
        self.assertEqual(self.post(page, [{"type": "pelun.tts.ping"}, {"type": "pelun.tts.speak", "text": "late"}]),
                         ["https://web.pelun.io"])
        self.assertEqual(self.runs(shell), [])
        # Once the probe has answered, speaking works on the same page.
        self.assertEqual(self.spoken(shell, page, {"type": "pelun.tts.speak", "text": "now"}),
                         [["-C"], ["-r", "0", "-l", "fa", "--", "now"]])

    def framed(self, shell, page, host, messages):
        """The report of a frame of `host` that posted `messages` to window main."""
        label = "frame-%s-%d" % (host, len(e2e.reports()))
        page.run("const f = document.createElement('iframe'); f.src = %s; document.body.appendChild(f); return null"
                 % json.dumps(frame_page(host, messages, label)))
        return e2e.wait_for_report(lambda b: b.get("label") == label, program=shell)["body"]

    def test_framed_pages_of_trusted_and_untrusted_origins(self):
        shell, page = self.start(driven_page("main"))
        cases = [
            # (host, trusted)
            ("sub.pelun.io", True),
            ("pelun.io", True),
            ("foreign.test", False),
            ("notpelun.io", False),
            ("pelun.app", False),
        ]
        for host, trusted in cases:
            with self.subTest(host):
                report = self.framed(shell, page, host, [{"type": "pelun.tts.ping"}])
                self.assertEqual(report["pongs"], ["https://web.pelun.io"] if trusted else [], report)
                before = len(self.runs(shell))
                self.framed(shell, page, host, [{"type": "pelun.tts.speak", "text": host}])
                spoken = [run for run in self.runs(shell)[before:] if run != ["-C"]]
                self.assertEqual(spoken, [["-r", "0", "-l", "fa", "--", host]] if trusted else [])

    def test_a_window_whose_calls_are_refused_finds_no_speech(self):
        shell, page = self.start(driven_page("main"))
        self.assertEqual(page.invoke("pelun_open_window", {"url": driven_page("game")}), {"ok": True, "value": None})
        game = PageDriver("game", program=shell)
        self.assertTrue(game.wait_ready()["desktop"])
        self.assertEqual(self.post(game, [{"type": "pelun.tts.ping"}]), [])
        self.assertEqual(self.post(game, [{"type": "pelun.tts.speak", "text": "x"}]), [])
        self.assertEqual(self.runs(shell), [])


class LauncherGuardTest(ShellCase):
    START = "https://web.pelun.io/app/drive?tag=main"

    def loads(self, path):
        return [r for r in e2e.requests(path=path, host="web.pelun.io") if r["method"] == "GET"]

    def readies(self):
        return [r for r in e2e.reports() if (r.get("body") or {}).get("test") == "drive-ready"]

    def go(self, page, address):
        page.send("location.href = %s; return null" % json.dumps(address))

    def test_bounces_three_times_then_stays_and_again_after_15_s(self):
        shell, page = self.start(self.START, speech=False)
        home = "https://web.pelun.io/home?again=16500"
        for bounce in range(1, 4):
            self.go(page, home)
            e2e.wait_until(lambda: len(self.readies()) == bounce + 1, timeout=10, what="bounce %d" % bounce)
        self.go(page, home)
        e2e.wait_for_report(lambda b: b.get("test") == "home", program=shell)
        time.sleep(2)
        self.assertEqual(len(self.readies()), 4, "the fourth landing stays")
        self.assertEqual(len(self.loads("/home")), 4)
        # The page at /home loads itself again after 16.5 s: the chain starts again.
        e2e.wait_until(lambda: len(self.readies()) == 5, timeout=25, what="a bounce after 15 s")
        self.assertEqual([r["body"]["href"] for r in self.readies()], [self.START] * 5)

    def test_without_usable_session_storage_the_address_counts(self):
        spoil = {
            "not_json": "sessionStorage.setItem('pelun.scope.bounce', '{not json'); return null",
            "full": """
                sessionStorage.clear();
                let chunk = "x".repeat(1 << 20), i = 0;
                while (chunk.length > 0 && i < 400) {
                  try { sessionStorage.setItem("fill" + i++, chunk); } catch (e) { chunk = chunk.slice(chunk.length >> 1); }
                }
                try { sessionStorage.setItem("pelun.scope.bounce", '{"n":0,"t":0}'); return "writable"; }
                catch (e) { return "full"; }""",
        }
        for name, code in spoil.items():
            with self.subTest(name):
                e2e.reset()
                shell, page = self.start(self.START, speech=False)
                self.assertIn(page.run(code, timeout=60), (None, "full"))
                for seen, address in ((1, "https://web.pelun.io/home"), (2, "https://web.pelun.io/home?plb=1")):
                    count = len(self.readies())
                    self.go(page, address)
                    e2e.wait_until(lambda: len(self.readies()) > count, timeout=10, what="bounce with plb")
                    self.assertEqual(self.readies()[-1]["body"]["href"], self.START + "&plb=%d" % seen)
                count = len(self.readies())
                self.go(page, "https://web.pelun.io/home?plb=2")
                e2e.wait_for_report(lambda b: b.get("test") == "home" and b["href"].endswith("plb=2"), program=shell)
                time.sleep(2)
                self.assertEqual(len(self.readies()), count, "plb 2 stays")
                shell.stop()

    def test_a_framed_launcher_page_is_left_alone(self):
        shell, page = self.start(self.START, speech=False)
        page.run("const f = document.createElement('iframe'); f.src = '/home';"
                 " document.body.appendChild(f); return null")
        home = e2e.wait_for_report(lambda b: b.get("test") == "home", program=shell)["body"]
        self.assertFalse(home["top"])
        time.sleep(2)
        self.assertEqual(len(self.readies()), 1)
        self.assertEqual(page.run("return location.href"), self.START)

    def test_the_panel_and_kept_parameters_are_not_bounced(self):
        shell, page = self.start(self.START, speech=False)
        for address in ("https://web.pelun.io/home?ticket=", "https://web.pelun.io/?auth=x"):
            with self.subTest(address):
                self.go(page, address)
                e2e.wait_until(lambda: self.loads(urllib.parse.urlsplit(address).path), timeout=10,
                               what="the launcher page loaded")
                time.sleep(1.5)
                self.assertEqual(len(self.readies()), 1)
                shell.stop()
                e2e.reset()
                shell, page = self.start(self.START, speech=False)

    def test_a_further_window_on_the_root_goes_to_the_built_in_panel(self):
        shell, page = self.start(self.START, speech=False)
        self.assertEqual(page.invoke("pelun_open_window", {"url": "https://web.pelun.io/", "label": "private-root"}),
                         {"ok": True, "value": None})
        boot = e2e.wait_for_report(lambda b: b.get("test") == "boot" and b.get("href") == PANEL,
                                   program=shell)["body"]
        self.assertEqual(boot["panelUrl"], PANEL)
        self.assertEqual([r["path"] for r in e2e.requests(host="web.pelun.io") if r["path"] in ("/", "/app/email")],
                         ["/", "/app/email"])


if __name__ == "__main__":
    unittest.main()

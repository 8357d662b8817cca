"""The sign-out watch of the real shell: a sign-out made by another process (the program's own
sign-out switch run beside it) clears window "main"'s browsing data and loads its start
address, from the watcher thread or at once on a focus gain; older markers do nothing, and the
watcher thread ends with window "main". While the watch's load of the start address is pending, a
foreign page still committed in window "main" is refused every call."""

import subprocess
import time
import unittest

import pelun_e2e as e2e
from signin_e2e import (SigninCase, call_outcomes, log_lines, outcome, panel_page,
                        storage_reports, wait_for_log, wait_for_storage, watcher_running)

SIGNED_OUT_ELSEWHERE = ("signed out elsewhere: clearing this app's cookies and showing the "
                        "sign-in wall")
FOREIGN_LOOP = "https://foreign.test/signin/foreign-loop.html"


def now_ms():
    return int(time.time() * 1000)


def focus(wid):
    subprocess.run(["xdotool", "windowfocus", "--sync", str(wid)], check=True, timeout=10)


def calls_reports():
    """The calls reports of the start page so far, oldest first."""
    return [r["body"] for r in e2e.reports(lambda r: (r["body"] or {}).get("test") == "calls")]


def root_window():
    out = subprocess.run(["xwininfo", "-root"], capture_output=True, text=True, check=True).stdout
    return int(out.split("Window id: ")[1].split()[0], 16)


class SignoutWatchTest(SigninCase, unittest.TestCase):
    def test_a_sign_out_beside_clears_window_main_once(self):
        start = panel_page("keep=1")
        # The first page commits only after the watcher's first check: a page not committed yet
        # must not end the watch.
        e2e.add_fault("/signin/panel.html", "head_delay", seconds=2.5, times=1)
        with self.shell([start]) as program:
            wait_for_storage(start, program=program)
            self.sign_out_beside()
            signed_out = time.monotonic()
            wait_for_log(program, SIGNED_OUT_ELSEWHERE, timeout=10)
            noticed = time.monotonic() - signed_out
            again = wait_for_storage(start, count=2, program=program)
            time.sleep(2.0)  # the next watcher check finds nothing new
            lines = log_lines(program)
        self.assertEqual((again["mark"], again["cookies"]), (None, ""))
        # One watcher period and a check, with room for a loaded machine.
        self.assertLess(noticed, 3.5)
        self.assertEqual(lines.count(SIGNED_OUT_ELSEWHERE), 1)
        self.assertEqual(len(storage_reports(start)), 2)
        # Back to the start address itself, never through a hand-off.
        self.assertEqual(e2e.requests(path="/api/sso/session"), [])

    def test_a_focus_gain_checks_at_once(self):
        start = panel_page("keep=1")
        with self.shell([start]) as program:
            wait_for_storage(start, program=program)
            wid = e2e.find_window(pid=program.pid)
            root = root_window()
            # Each round a new marker, then the window loses and regains the input focus. The
            # watcher alone would notice within 1.5 s; the focus check must act well before.
            for n in range(1, 4):
                focus(root)
                self.write_marker(now_ms())
                focus(wid)
                wait_for_log(program, SIGNED_OUT_ELSEWHERE, count=n, timeout=0.6)
            time.sleep(2.0)
            lines = log_lines(program)
        self.assertEqual(lines.count(SIGNED_OUT_ELSEWHERE), 3)

    def test_markers_that_are_not_newer_do_nothing(self):
        before = now_ms() - 5000
        self.write_marker(before)
        start = panel_page("keep=1")
        with self.shell([start]) as program:
            wait_for_storage(start, program=program)
            wid = e2e.find_window(pid=program.pid)
            for value in [before, before - 1, 0, -5]:
                self.write_marker(value)
                focus(root_window())
                focus(wid)
            time.sleep(3.5)  # two watcher periods
            lines = log_lines(program)
        self.assertNotIn(SIGNED_OUT_ELSEWHERE, lines)
        self.assertEqual(len(storage_reports(start)), 1)

    def test_a_foreign_page_is_refused_while_the_start_address_loads(self):
        # The start page goes to a foreign page by itself; that page calls a guarded command
        # without pause. The sign-out watch then loads the start address, whose reply the server
        # holds back: all that time the foreign page is still the one committed, and a channel
        # that admitted calls by the address being loaded would let its calls through.
        start = panel_page("", calls=[["pelun_app_ready", {}]], go=FOREIGN_LOOP)
        held = 4.0
        with self.shell([start]) as program:
            first = e2e.wait_for_report(lambda b: b["test"] == "foreign-loop", program=program,
                                        timeout=30)["body"]["doc"]
            e2e.add_fault("/signin/panel.html", "head_delay", seconds=held, times=1)
            self.sign_out_beside()
            wait_for_log(program, SIGNED_OUT_ELSEWHERE, timeout=10)
            e2e.wait_until(lambda: len(e2e.requests(path="/signin/panel.html")) >= 2, timeout=10,
                           what="the watch's load of the start address")
            # Once the start page has committed, its own calls are admitted again.
            e2e.wait_until(lambda: len(calls_reports()) >= 2, timeout=held + 20,
                           what="the start page's calls after the sign-out")
            answers = [[outcome(r) for r in body["results"]] for body in calls_reports()[:2]]
        asked = e2e.requests(path="/signin/panel.html")[1]["time"]
        loop = [r for r in e2e.reports() if (r["body"] or {}).get("test") == "foreign-loop"]
        self.assertEqual(answers, [[("ok", None)]] * 2)
        for report in loop:
            body = report["body"]
            self.assertEqual((body["host"], body["admitted"], body["other"]), ("foreign.test", 0, []),
                             report)
        # The foreign page really called all through the wait, and was refused every time.
        refused = [(r["time"], r["body"]["refused"]) for r in loop if r["body"]["doc"] == first]
        before = [n for t, n in refused if t < asked]
        late = [n for t, n in refused if asked + held - 1.5 < t < asked + held - 0.5]
        self.assertTrue(before and late, "the foreign page did not call all through the wait")
        self.assertGreater(late[-1], before[-1])

    def test_closing_window_main_ends_the_watcher_while_another_window_stays(self):
        other = panel_page("window=other")
        start = panel_page("", calls=[["pelun_open_window", {"url": other, "label": "pelun-battle-1"}],
                                      ["pelun_window_ctl", {"op": "close"}]])
        with self.shell([start]) as program:
            self.assertTrue(e2e.wait_until(lambda: watcher_running(program.pid), timeout=10,
                                           what="the watcher thread"))
            wait_for_storage(other, program=program)
            e2e.wait_until(lambda: not watcher_running(program.pid), timeout=6,
                           what="the watcher thread to end")
            self.assertTrue(program.alive())
            # A sign-out now is watched by nobody: the other window keeps its page.
            self.sign_out_beside()
            time.sleep(2.0)
            lines = log_lines(program)
            self.assertTrue(program.alive())
        self.assertNotIn(SIGNED_OUT_ELSEWHERE, lines)
        self.assertEqual(len(storage_reports(other)), 1)


if __name__ == "__main__":
    unittest.main()

"""End-to-end tests of the framework layer: a small application (fw_e2e_app) on real windows and
web views, driven by pages of the fake platform server and by an embedded local page."""
import json
import os
import re
import unittest

import pelun_e2e as e2e

HERE = os.path.dirname(os.path.abspath(__file__))
PAGES = os.path.join(HERE, "..", "pages", "framework")
SERVER = "https://web.pelun.io"


def app_binary():
    path = os.environ.get("FW_E2E_APP")
    if not path or not os.path.exists(path):
        raise unittest.SkipTest("FW_E2E_APP is not set or not built")
    return path


def reports(program):
    """The REPORT lines the application printed, parsed."""
    return [json.loads(m) for m in re.findall(r"^REPORT (.*)$", program.stdout, re.M)]


def wait_for_report(program, test, timeout=60):
    def find():
        for report in reports(program):
            if report.get("test") in (test, "crash"):
                return report
        return None

    report = e2e.wait_until(find, timeout=timeout, what="report " + test)
    if report.get("test") == "crash":
        raise AssertionError("the page failed: %s" % report)
    return report


class RemotePageChannel(unittest.TestCase):
    """The command channel, events and windows, seen from a remote page in window "fw-main"."""

    @classmethod
    def setUpClass(cls):
        e2e.require_test_env()
        e2e.reset()
        cls.app = e2e.start_program([
            app_binary(),
            "--page", SERVER + "/framework/channel.html",
            "--init", os.path.join(PAGES, "init.js"),
            "--allow-origin", SERVER,
        ])
        cls.channel = wait_for_report(cls.app, "channel")
        cls.second = wait_for_report(cls.app, "second")
        cls.refused = wait_for_report(cls.app, "refused")

    @classmethod
    def tearDownClass(cls):
        cls.app.stop()

    def test_every_check_of_the_page_passes(self):
        results = self.channel["results"]
        # The page's own list of checks; a missing name means the page stopped early.
        expected = {
            "init_script_first", "noop", "internals_invoke", "echo_args", "app_name", "framework_version",
            "path_join", "window_title", "monitor_far_point", "monitor_missing_key", "not_found",
            "not_in_table", "other_case", "nul_in_name", "nul_in_name_with_args", "remote_not_local",
            "tray_not_registered", "menu_not_offered", "argument_error", "late_reply", "reply_order",
            "window_from_worker", "first_settle_wins", "race_one_value", "dropped_reply", "many_calls",
            "events_received", "unlisten_stops_events", "event_to_main", "all_windows",
            "frame_same_no_scripts", "frame_foreign_refused", "bytes_typed", "bytes_view", "bytes_buffer",
            "bytes_for_keyed_argument",
        }
        self.assertEqual(set(results), expected)
        for name, result in sorted(results.items()):
            with self.subTest(check=name):
                self.assertTrue(result["ok"], result["detail"])

    def test_an_emitted_event_reaches_another_window(self):
        self.assertEqual(self.second["got"]["event"], "fw://all")
        self.assertEqual(self.second["got"]["payload"], "to everyone")

    def test_a_window_the_table_refuses_cannot_listen(self):
        self.assertEqual(self.refused["error"], "Command plugin:event|listen not allowed by ACL")
        self.assertEqual(self.refused["type"], "string")

    def test_minimum_size_hints(self):
        win = e2e.find_window(pid=self.app.pid, title="^fw e2e$")
        self.assertEqual(e2e.min_size(win), (333, 222))
        e2e.screenshot(win, "framework-channel")


def net_wm_state(wid):
    res = e2e._x("xprop", "-id", str(wid), "_NET_WM_STATE")
    return set(re.findall(r"_NET_WM_STATE_[A-Z_]+", res.stdout))


class WindowOperations(unittest.TestCase):
    """A window built maximized says so from its first map; resizing and centring from a worker
    reach the X window. (Xvfb runs no window manager, so the states are GTK's own requests.)"""

    def test_maximized_from_creation_then_resized_and_centred(self):
        e2e.require_test_env()
        with e2e.start_program([app_binary(), "--page", SERVER + "/framework/window-ops.html",
                                "--allow-origin", SERVER, "--maximized"]) as app:
            ready = wait_for_report(app, "ops-ready")
            win = e2e.find_window(pid=app.pid, title="^fw e2e$")
            self.assertTrue({"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"} <= net_wm_state(win))
            done = wait_for_report(app, "ops-done")
            self.assertIsNone(done["outcome"])
            screen_w, screen_h = ready["screen"]
            geometry = e2e.wait_until(
                lambda: (lambda g: g if g[2:] == (500, 400) else None)(tuple(e2e.window_geometry(win))),
                timeout=5, what="the new size")
            self.assertEqual(geometry[:2], ((screen_w - 500) // 2, (screen_h - 400) // 2))


class AdmissionByCommittedPage(unittest.TestCase):
    """Calls are admitted by the page committed in the web view, never by a page still loading:
    a foreign page keeps calling while the native side loads an admitted page whose reply is slow."""

    def test_no_call_of_the_foreign_page_is_admitted_while_the_admitted_one_loads(self):
        e2e.require_test_env()
        e2e.reset()
        target = SERVER + "/framework/admitted.html"
        e2e.add_fault("/framework/admitted.html", "head_delay", seconds=3, times=1)
        with e2e.start_program([app_binary(), "--page", "https://foreign.test/framework/foreign-loop.html",
                                "--allow-origin", SERVER, "--navigate-after", "1500",
                                "--navigate-to", target]) as app:
            e2e.wait_until(lambda: any(r.get("tag") == "moved" for r in reports(app)), timeout=30,
                           what="the admitted page's calls")
            probes = [r for r in reports(app) if r["test"] == "probe"]
            navigated = [r for r in reports(app) if r["test"] == "navigate"]
        self.assertEqual(navigated, [{"test": "navigate", "error": None}])
        self.assertEqual([(p["tag"], p["url"]) for p in probes],
                         [("admitted", target), ("moved", target + "?moved=1#here")])
        # The foreign page really called all through the slow load, and was refused every time.
        asked = e2e.requests(path="/framework/admitted.html")[0]["time"]
        loop = e2e.reports(lambda r: (r["body"] or {}).get("test") == "foreign-loop")
        for report in loop:
            self.assertEqual((report["body"]["admitted"], report["body"]["other"]), (0, []), report)
        before = [r["body"]["refused"] for r in loop if r["time"] < asked]
        during = [r["body"]["refused"] for r in loop if asked + 2 < r["time"] < asked + 3]
        self.assertTrue(before and during, "the foreign page did not call all through the slow load")
        self.assertGreater(during[-1], before[-1])

    def test_a_listen_call_in_flight_across_a_navigation_is_not_the_next_pages(self):
        e2e.require_test_env()
        e2e.reset()
        with e2e.start_program([app_binary(), "--page", "https://pelun.app/framework/listen-a.html",
                                "--allow-origin", SERVER, "--allow-origin", "https://pelun.app"]) as app:
            report = wait_for_report(app, "listen-b")
        self.assertEqual(report["got"], ["fw://b"])


class ShutDown(unittest.TestCase):
    """Once the loop has ended, a worker's window operation answers at once, and a further exit
    request changes nothing: the program ends with the status of the exit that ended the loop."""

    def test_window_operation_and_exit_after_the_loop_has_ended(self):
        e2e.require_test_env()
        with e2e.start_program([app_binary(), "--page", SERVER + "/framework/end.html",
                                "--allow-origin", SERVER]) as app:
            self.assertEqual(app.wait(timeout=20), 3)
        found = {r["test"]: r for r in reports(app)}
        self.assertEqual(found["after-end"]["error"], "window `fw-main` is closed")
        self.assertIn("exit-after-end", found)


class WindowsFromWorkers(unittest.TestCase):
    """A window built on a worker gets its initialisation script in its top frame only; a
    worker turns a window's decorations off."""

    def test_built_window_and_decorations_from_a_worker(self):
        e2e.require_test_env()
        e2e.reset()
        with e2e.start_program([app_binary(), "--page", SERVER + "/framework/worker-window.html?role=opener",
                                "--allow-origin", SERVER]) as app:
            built = wait_for_report(app, "built")
            undecorated = wait_for_report(app, "undecorated")
            win = e2e.find_window(pid=app.pid, title="^fw e2e$")
            # _MOTIF_WM_HINTS: flags, functions, decorations, ...; decorations flag set, none on.
            hints = e2e.window_property_cardinals(win, "_MOTIF_WM_HINTS")
        self.assertEqual(built["top"], 1)
        self.assertEqual(built["frame"], {"frame": "same", "init": "undefined", "api": "undefined"})
        self.assertIsNone(undecorated["outcome"])
        self.assertFalse(undecorated["getter"])
        self.assertTrue(hints[0] & 2, hints)
        self.assertEqual(hints[2], 0, hints)


class LocalPage(unittest.TestCase):
    """The local page scheme: app://localhost serves the embedded pages and nothing else."""

    def test_local_page_is_served_and_counts_as_local(self):
        e2e.require_test_env()
        page = os.path.join(PAGES, "local.html")
        with e2e.start_program([app_binary(), "--page", "app:index.html", "--local-page", page,
                                "--init", os.path.join(PAGES, "init.js")]) as app:
            report = wait_for_report(app, "local")
            # The page asked for exit status 3, through an exit request made on a worker.
            self.assertEqual(app.wait(timeout=20), 3)
        self.assertEqual(report["href"], "app://localhost/index.html")
        self.assertEqual(report["api"], "object")
        # Admitted by a rule for local pages only.
        self.assertIsNone(report["local_only"])
        self.assertEqual(report["missing"], "failed")
        self.assertEqual(report["self_length"], len(open(page, encoding="utf-8").read()))


class WebData(unittest.TestCase):
    """Cookies and local storage persist from one run to the next; clearing all browsing data
    removes them. Each run ends when its page closes the last window, with status 0."""

    def run_step(self, step):
        with e2e.start_program([app_binary(), "--page", SERVER + "/framework/storage.html?step=" + step,
                                "--allow-origin", SERVER]) as app:
            report = wait_for_report(app, "storage")
            self.assertEqual(app.wait(timeout=20), 0, "closing the last window ends the loop with 0")
        return report["seen"]

    def test_web_data_persists_until_cleared(self):
        e2e.require_test_env()
        kept = {"cookie": "fwc=kept", "local": "kept"}
        gone = {"cookie": "", "local": None}
        self.assertEqual(self.run_step("set"), kept)
        self.assertEqual(self.run_step("check"), kept)
        self.assertEqual(self.run_step("clear"), gone)
        self.assertEqual(self.run_step("check"), gone)

    def test_navigation_right_after_clearing_on_the_main_thread_carries_no_old_cookie(self):
        e2e.require_test_env()
        e2e.reset()
        self.assertEqual(self.run_step("set")["cookie"], "fwc=kept")
        # The page has the main thread clear the data and navigate in one go; the new page's
        # request must not carry the cookie that was being cleared.
        self.assertEqual(self.run_step("clear-and-go"), {"cookie": "", "local": None})
        after = [r for r in e2e.requests(path="/framework/storage.html") if r["query"].get("step") == "after"]
        self.assertEqual(len(after), 1)
        self.assertNotIn("cookie", after[0]["headers"])


if __name__ == "__main__":
    unittest.main()

"""The window commands of the real shell.

Xvfb alone has no window manager, and without one the requests to maximize, leave maximized,
enter or leave full screen and activate a window go unanswered: nothing changes that could be
seen. These tests run Debian's openbox on the test display for their duration, so that every
word's effect shows in _NET_WM_STATE, _NET_FRAME_EXTENTS, _NET_ACTIVE_WINDOW and the geometry."""

import os
import re
import shutil
import unittest

import pelun_e2e as e2e
from page_driver import PageDriver, driven_page

PANEL = "https://web.pelun.io/app/email?standalone=1&sv=1.0.0.15"
MAXIMIZED = {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"}
FULLSCREEN = {"_NET_WM_STATE_FULLSCREEN"}


def net_wm_state(wid):
    out = e2e._x("xprop", "-id", str(wid), "_NET_WM_STATE").stdout
    return set(re.findall(r"_NET_WM_STATE_[A-Z_]+", out))


def frame_extents(wid):
    return e2e.window_property_cardinals(wid, "_NET_FRAME_EXTENTS")


def motif_decorations(wid):
    """The decorations field of _MOTIF_WM_HINTS (flags, functions, decorations, ...)."""
    hints = e2e.window_property_cardinals(wid, "_MOTIF_WM_HINTS")
    return hints[2] if hints and hints[0] & 2 else None


def active_window():
    out = e2e._x("xprop", "-root", "_NET_ACTIVE_WINDOW").stdout
    match = re.search(r"window id # (0x[0-9a-f]+)", out)
    return int(match.group(1), 16) if match else None


def titled(title):
    """The window of that title (a regex), whichever process shows it."""
    return e2e.find_window(title=title)


class WindowManager:
    """openbox on the test display, for the tests of one class."""

    def __init__(self):
        if not shutil.which("openbox"):
            raise unittest.SkipTest("openbox is not installed (scripts/packages.txt)")
        self.program = e2e.start_program(["openbox", "--sm-disable"])
        e2e.wait_until(lambda: "window id" in e2e._x("xprop", "-root", "_NET_SUPPORTING_WM_CHECK").stdout,
                       timeout=10, what="openbox running")

    def stop(self):
        self.program.stop()


class ShellCase(unittest.TestCase):
    wm = None

    @classmethod
    def setUpClass(cls):
        if e2e.in_test_env():
            cls.wm = WindowManager()

    @classmethod
    def tearDownClass(cls):
        if cls.wm:
            cls.wm.stop()

    def setUp(self):
        e2e.require_test_env()
        e2e.reset()

    def start(self, tag="main", args=None):
        shell = e2e.start_shell(args or [driven_page(tag)], env=e2e.NO_LOCALE)
        self.addCleanup(shell.stop)
        page = PageDriver(tag, program=shell)
        ready = page.wait_ready()
        window = e2e.find_window(pid=shell.pid)
        return shell, page, window, ready

    def settled(self, fn, what, timeout=5):
        """Waits for fn() to hold; the window manager applies requests asynchronously."""
        return e2e.wait_until(fn, timeout=timeout, what=what)

    def getter(self, page, name, args=None):
        result = page.invoke("plugin:window|" + name, args)
        self.assertTrue(result["ok"], result)
        return result["value"]

    def inner(self, page):
        return tuple(page.run("return [innerWidth, innerHeight]"))

    def ctl(self, page, **args):
        return page.invoke("pelun_window_ctl", args)


class WindowCtlTest(ShellCase):
    def size_settles(self, page, window, size):
        self.settled(lambda: self.inner(page) == size and e2e.window_geometry(window)[2:] == size,
                     "inner size %s" % (size,))

    def centred(self, page, window, size):
        """True when the window has that size and its centre is the work area's centre. The
        frame adds up to some 25 pixels (title bar and border); a window centred at its old size
        is far more off."""
        work = self.getter(page, "current_monitor")["workArea"]
        x, y, w, h = e2e.window_geometry(window)
        centre = (work["position"]["x"] + work["size"]["width"] / 2,
                  work["position"]["y"] + work["size"]["height"] / 2)
        return (w, h) == size and abs(x + w / 2 - centre[0]) < 40 and abs(y + h / 2 - centre[1]) < 40

    def test_size_leaves_maximized_and_full_screen_and_clamps(self):
        _, page, window, ready = self.start()
        self.assertTrue(MAXIMIZED <= net_wm_state(window), "window main starts maximized")
        cases = [
            ("given", {"width": 800, "height": 600}, (800, 600)),
            ("neither_given", {}, (1280, 800)),
            ("nulls", {"width": None, "height": None}, (1280, 800)),
            # Window main keeps its minimum size of 480 x 360.
            ("below_the_minimum", {"width": 100, "height": 10}, (480, 360)),
            ("fraction_of_a_pixel", {"width": 640.4, "height": 480}, (640, 480)),
        ]
        for name, args, size in cases:
            with self.subTest(name):
                self.assertEqual(self.ctl(page, op="size", **args), {"ok": True, "value": None})
                self.size_settles(page, window, size)
                self.assertEqual(net_wm_state(window) & (MAXIMIZED | FULLSCREEN), set())
                self.assertEqual(self.getter(page, "inner_size"), {"width": size[0], "height": size[1]})
                self.assertFalse(self.getter(page, "is_maximized"))
        with self.subTest("from_full_screen"):
            self.assertEqual(self.ctl(page, op="fullscreen"), {"ok": True, "value": None})
            self.settled(lambda: FULLSCREEN <= net_wm_state(window), "full screen")
            self.assertEqual(self.ctl(page, op="size", width=900, height=500), {"ok": True, "value": None})
            self.size_settles(page, window, (900, 500))
            self.assertEqual(net_wm_state(window) & (MAXIMIZED | FULLSCREEN), set())
            self.assertFalse(self.getter(page, "is_fullscreen"))
            self.settled(lambda: self.centred(page, window, (900, 500)), "centred after full screen")

    def test_size_limits_in_a_window_without_minimum_size(self):
        shell, main, _, _ = self.start()
        self.assertEqual(main.invoke("pelun_open_window", {"url": driven_page("free"), "label": "private-free",
                                                            "title": "Free"}), {"ok": True, "value": None})
        page = PageDriver("free", program=shell)
        page.wait_ready()
        window = titled("^Free$")
        cases = [("below_the_limits", {"width": 100, "height": 10}, (320, 240)),
                 ("lower_limits", {"width": 320, "height": 240}, (320, 240)),
                 ("negative", {"width": -5, "height": -5}, (320, 240))]
        for name, args, size in cases:
            with self.subTest(name):
                self.assertEqual(self.ctl(page, op="size", **args), {"ok": True, "value": None})
                self.size_settles(page, window, size)

    def test_size_centres_at_the_new_size(self):
        # GTK applies a new size asynchronously; centring on the size the window still reports
        # would put it where the old one was centred.
        shell, page, window, _ = self.start()
        for name, args, size in [("from_maximized", {"width": 800, "height": 600}, (800, 600)),
                                 ("larger", {}, (1280, 800)),
                                 ("smaller", {"width": 640, "height": 480}, (640, 480))]:
            with self.subTest(name):
                self.assertEqual(self.ctl(page, op="size", **args), {"ok": True, "value": None})
                self.size_settles(page, window, size)
                self.settled(lambda: self.centred(page, window, size), "window main centred")
        self.assertEqual(page.invoke("pelun_open_window", {"url": driven_page("free"), "label": "private-free",
                                                           "title": "Free"}), {"ok": True, "value": None})
        free = PageDriver("free", program=shell)
        free.wait_ready()
        other = titled("^Free$")
        self.assertEqual(self.ctl(free, op="size", width=100, height=10), {"ok": True, "value": None})
        self.size_settles(free, other, (320, 240))
        self.settled(lambda: self.centred(free, other, (320, 240)), "the further window centred")

    def test_size_above_the_limits(self):
        _, page, window, _ = self.start()
        self.assertEqual(self.ctl(page, op="size", width=100000, height=100000), {"ok": True, "value": None})
        # The request is 7680 x 4320; the window manager may keep a window within the screen, so
        # what shows is at most that and larger than the screen's own 1600 x 1200.
        self.settled(lambda: self.inner(page)[0] > 1600, "a window wider than the screen")
        width, height = self.inner(page)
        self.assertLessEqual((width, height), (7680, 4320))

    def test_frame_maximize_full_screen_and_front(self):
        shell, page, window, _ = self.start()
        self.assertEqual(self.ctl(page, op="size", width=800, height=600), {"ok": True, "value": None})
        self.size_settles(page, window, (800, 600))
        framed = frame_extents(window)
        self.assertTrue(framed and any(framed), framed)

        self.assertEqual(self.ctl(page, op="frameless"), {"ok": True, "value": None})
        self.settled(lambda: frame_extents(window) == [0, 0, 0, 0], "no frame")
        self.assertFalse(self.getter(page, "is_decorated"))
        self.assertEqual(motif_decorations(window), 0)
        self.assertEqual(self.ctl(page, op="framed"), {"ok": True, "value": None})
        self.settled(lambda: frame_extents(window) == framed, "the frame back")
        self.assertTrue(self.getter(page, "is_decorated"))
        self.assertEqual(motif_decorations(window), 1)

        self.assertEqual(self.ctl(page, op="maximize"), {"ok": True, "value": None})
        self.settled(lambda: MAXIMIZED <= net_wm_state(window), "maximized")
        self.settled(lambda: self.inner(page)[0] > 1500, "a maximized page")
        self.assertTrue(self.getter(page, "is_maximized"))

        self.assertEqual(self.ctl(page, op="fullscreen"), {"ok": True, "value": None})
        self.settled(lambda: FULLSCREEN <= net_wm_state(window), "full screen")
        self.settled(lambda: self.inner(page) == (1600, 1200), "a page over the whole screen")
        self.assertTrue(self.getter(page, "is_fullscreen"))

        # Another window takes the focus; "front" gives it back to window main.
        self.assertEqual(page.invoke("pelun_open_window", {"url": driven_page("other"), "label": "private-1"}),
                         {"ok": True, "value": None})
        PageDriver("other", program=shell).wait_ready()
        other = titled("^Pelun$")
        self.settled(lambda: active_window() == other, "the new window active")
        self.assertEqual(self.ctl(page, op="front"), {"ok": True, "value": None})
        self.settled(lambda: active_window() == window, "window main active again")

    def test_unknown_words_change_nothing(self):
        _, page, window, _ = self.start()
        self.assertEqual(self.ctl(page, op="size", width=700, height=500), {"ok": True, "value": None})
        self.size_settles(page, window, (700, 500))
        before = (e2e.window_geometry(window), net_wm_state(window), frame_extents(window))
        for word in ("Size", "", "SIZE", "close ", "Fullscreen", "maximise", "frame less", "unmaximize"):
            with self.subTest(word=word):
                self.assertEqual(self.ctl(page, op=word, width=400, height=300),
                                 {"ok": False, "error": "pelun_window_ctl: unknown op"})
        self.assertEqual((e2e.window_geometry(window), net_wm_state(window), frame_extents(window)), before)
        self.assertEqual(self.inner(page), (700, 500))

    def test_argument_errors_come_from_the_task(self):
        _, page, _, _ = self.start()
        cases = [
            ("width_as_text", {"op": "size", "width": "800"}, "width"),
            ("height_as_bool", {"op": "size", "height": True}, "height"),
            ("op_as_number", {"op": 1}, "op"),
        ]
        for name, args, key in cases:
            with self.subTest(name):
                result = page.invoke("pelun_window_ctl", args)
                self.assertFalse(result["ok"])
                self.assertTrue(result["error"].startswith("invalid args `%s` for command `pelun_window_ctl`: " % key),
                                result["error"])
        self.assertEqual(page.invoke("pelun_window_ctl", {})["error"],
                         "invalid args `op` for command `pelun_window_ctl`: "
                         "command pelun_window_ctl missing required key op")

    def test_close_on_a_further_window_closes_only_it(self):
        shell, page, window, _ = self.start()
        self.assertEqual(page.invoke("pelun_open_window", {"url": driven_page("w2"), "label": "private-2"}),
                         {"ok": True, "value": None})
        other = PageDriver("w2", program=shell)
        other.wait_ready()
        other.run("__SHELL__.invoke('pelun_window_ctl', {op: 'close'}); return null")
        self.settled(lambda: self.getter(page, "get_all_windows") == ["main"],
                     "only window main left")
        self.assertTrue(shell.alive())

    def test_close_on_window_main_ends_the_program_with_status_0(self):
        shell, page, _, _ = self.start()
        page.send("__SHELL__.invoke('pelun_window_ctl', {op: 'close'}); return null")
        self.assertEqual(shell.wait(timeout=15), 0, shell.stderr)


class OpenWindowTest(ShellCase):
    def labels(self, page):
        return sorted(self.getter(page, "get_all_windows"))

    def test_opens_on_the_platform_host_with_the_panel_address_only(self):
        shell, page, _, _ = self.start()
        url = driven_page("game", host="WEB.Pelun.io:443") + "&x=%41"
        self.assertEqual(page.invoke("pelun_open_window", {"url": url}), {"ok": True, "value": None})
        game = PageDriver("game", program=shell).wait_ready()
        self.assertEqual(game["href"], "https://web.pelun.io/drive/page.html?tag=game&x=%41")
        self.assertEqual(game["panelUrl"], PANEL)
        self.assertTrue(game["early"]["hasPanelUrl"])
        self.assertFalse(game["hasBootLang"])
        self.assertTrue(game["desktop"] and game["scopeGuard"], game)
        self.assertEqual(game["inner"], [1280, 800])
        self.assertEqual(self.labels(page), ["main", "pelun-game"])
        window = titled("^Pelun$")
        self.assertEqual(e2e.window_title(window), "Pelun")
        self.assertEqual(self.getter(page, "title", {"label": "pelun-game"}), "Pelun")
        # No minimum size is set: GTK's hint, if any, is the content's own zero minimum.
        self.assertIn((e2e.normal_hints(window) or {}).get("min"), (None, (0, 0)))
        self.assertEqual(net_wm_state(window) & MAXIMIZED, set())
        # The default label matches none of the capability's window globs.
        self.assertEqual(PageDriver("game", program=shell).invoke("tts_available"),
                         {"ok": False, "error": "Command tts_available not allowed by ACL"})

    def test_label_title_and_size(self):
        shell, page, _, _ = self.start()
        cases = [
            # (name, arguments, cleaned label, title, inner size)
            ("label_cleaned", {"label": "private-\u00e9 a/b.c", "title": "Game"}, "private-abc", "Game", [1280, 800]),
            ("empty_title", {"label": "private-empty", "title": ""}, "private-empty", "", [1280, 800]),
            ("width_200_only", {"label": "private-small", "width": 200}, "private-small", "Pelun", [480, 800]),
            ("sizes_kept_with_fractions", {"label": "private-frac", "width": 700.6, "height": 500}, "private-frac",
             "Pelun", [701, 500]),
            ("label_only_dropped_characters", {"label": " ./\u067e", "title": "Dropped"}, "pelun-game", "Dropped",
             [1280, 800]),
        ]
        for name, args, label, title, inner in cases:
            with self.subTest(name):
                tag = "t-" + name
                reply = page.invoke("pelun_open_window", dict(args, url=driven_page(tag)))
                self.assertEqual(reply, {"ok": True, "value": None})
                ready = PageDriver(tag, program=shell).wait_ready()
                self.assertIn(label, self.labels(page))
                self.assertEqual(self.getter(page, "title", {"label": label}), title)
                self.assertEqual(ready["inner"], inner)

    def test_a_second_call_raises_the_first_window(self):
        shell, page, _, _ = self.start()
        first = {"url": driven_page("first"), "label": "private-r", "title": "First", "width": 900, "height": 700}
        self.assertEqual(page.invoke("pelun_open_window", first), {"ok": True, "value": None})
        PageDriver("first", program=shell).wait_ready()
        window = titled("^First$")
        page.invoke("pelun_window_ctl", {"op": "front"})
        self.settled(lambda: active_window() != window, "window main in front")
        again = {"url": driven_page("second"), "label": "private-r", "title": "Second", "width": 500, "height": 400}
        self.assertEqual(page.invoke("pelun_open_window", again), {"ok": True, "value": None})
        self.settled(lambda: active_window() == window, "the first window raised")
        first_page = PageDriver("first", program=shell)
        self.assertEqual(first_page.run("return location.href"), driven_page("first"))
        self.assertEqual(tuple(first_page.run("return [innerWidth, innerHeight]")), (900, 700))
        self.assertEqual(e2e.window_title(window), "First")
        self.assertEqual(self.labels(page), ["main", "private-r"])
        self.assertEqual(e2e.requests(path="/drive/page.html", host="web.pelun.io")[-1]["query"]["tag"], "first")

    def test_refused_addresses_touch_no_window(self):
        shell, page, _, _ = self.start()
        self.assertEqual(page.invoke("pelun_open_window", {"url": driven_page("kept"), "label": "private-k"}),
                         {"ok": True, "value": None})
        kept = titled("^Pelun$")
        page.invoke("pelun_window_ctl", {"op": "front"})
        self.settled(lambda: active_window() != kept, "window main in front")
        cases = [
            ("plain_http", "http://web.pelun.io/drive/page.html", "pelun_open_window: foreign host refused"),
            ("foreign_host", "https://foreign.test/drive/page.html", "pelun_open_window: foreign host refused"),
            ("platform_domain", "https://pelun.io/", "pelun_open_window: foreign host refused"),
            ("unparsable", "https://", "pelun_open_window: bad address"),
            ("not_an_address", "web.pelun.io/x", "pelun_open_window: bad address"),
        ]
        for name, url, text in cases:
            with self.subTest(name):
                # The label of the open window: a refused address must not raise it either.
                self.assertEqual(page.invoke("pelun_open_window", {"url": url, "label": "private-k"}),
                                 {"ok": False, "error": text})
                self.assertEqual(page.invoke("pelun_open_window", {"url": url}), {"ok": False, "error": text})
        self.assertNotEqual(active_window(), kept)
        self.assertEqual(self.labels(page), ["main", "private-k"])
        self.assertEqual(e2e.requests(host="foreign.test"), [])
        self.assertEqual([r for r in e2e.requests() if r["scheme"] == "http"], [])


class OpenAppWindowTest(ShellCase):
    def instances(self, shell):
        found = []
        for pid in e2e.descendants(shell.pid):
            try:
                with open("/proc/%d/cmdline" % pid, "rb") as f:
                    argv = f.read().split(b"\0")[:-1]
            except OSError:
                continue
            if argv and os.path.basename(argv[0]) == b"pelun-email":
                found.append((pid, [a.decode() for a in argv]))
        return found

    def test_starts_a_second_instance_on_the_address(self):
        shell, page, _, _ = self.start()
        url = "HTTPS://WEB.PELUN.IO/drive/page.html?tag=second"
        self.assertEqual(page.invoke("pelun_open_app_window", {"url": url}), {"ok": True, "value": None})
        second = PageDriver("second", program=shell).wait_ready()
        self.assertEqual(second["href"], "https://web.pelun.io/drive/page.html?tag=second")
        self.assertEqual(second["panelUrl"], "https://web.pelun.io/drive/page.html?tag=second")
        [(pid, argv)] = self.instances(shell)
        self.assertEqual(argv[1:], ["https://web.pelun.io/drive/page.html?tag=second"])
        self.assertEqual(os.path.realpath(argv[0]), os.path.realpath(e2e.shell_binary()))
        self.assertNotEqual(pid, shell.pid)
        os.kill(pid, 15)
        self.settled(lambda: not self.instances(shell), "the second instance ended")
        self.assertTrue(shell.alive())

    def test_refusals_carry_no_command_prefix_and_start_nothing(self):
        shell, page, _, _ = self.start()
        cases = [
            ("foreign_host", "https://foreign.test/", "foreign host refused"),
            ("plain_http", "http://web.pelun.io/app/email", "foreign host refused"),
            ("unparsable", "::", "bad address"),
        ]
        for name, url, text in cases:
            with self.subTest(name):
                self.assertEqual(page.invoke("pelun_open_app_window", {"url": url}), {"ok": False, "error": text})
        self.assertEqual(page.invoke("pelun_open_app_window", {})["error"],
                         "invalid args `url` for command `pelun_open_app_window`: "
                         "command pelun_open_app_window missing required key url")
        self.assertEqual(self.instances(shell), [])


if __name__ == "__main__":
    unittest.main()

"""The self-update in the real shell: a finished AppImage download is made executable and
started, a Debian package goes to xdg-open, and the shell exits with status 0 about 0.9 s after
its answer; failed installs keep the shell running and the slot as it was."""

import json
import os
import stat
import threading
import time
import unittest

import pelun_e2e as e2e
from slot_pages import (b64, call, go, outcome, read, shell_on, signal as page_signal,
                        temporary_folder, transfer_report)

# An installer that logs its start (arguments, the first line of its standard input) to the
# recorder log, writes to its standard output and error, and logs again 2 s later.
APPIMAGE = b"""#!/bin/sh
read -r line
printf '{"name": "installer", "event": "start", "argc": %d, "stdin": "%s"}\\n' "$#" "$line" >> "$PELUN_RECORDER_LOG"
echo "installer output"
echo "installer error" >&2
sleep 2
printf '{"name": "installer", "event": "still running"}\\n' >> "$PELUN_RECORDER_LOG"
"""
STDIN = "the shell's own input\n"


def recorded_events(program):
    return [c["event"] for c in program.recorded("installer")]


def process_state(pid):
    """The state letter of a process, or None once it is gone (reaped)."""
    try:
        with open("/proc/%d/stat" % pid, "rb") as f:
            raw = f.read()
    except OSError:
        return None
    return raw[raw.rfind(b")") + 2:].split()[0].decode()


class ExitClock:
    """When the program ended, by the wall clock (the page's Date.now() is on the same clock)."""

    def __init__(self, program):
        self.at = None
        self.status = None
        self._thread = threading.Thread(target=self._wait, args=(program,), daemon=True)
        self._thread.start()

    def _wait(self, program):
        self.status = program.proc.wait()
        self.at = time.time()

    def join(self, timeout):
        self._thread.join(timeout)
        return self.status


class UpdateInstallTest(unittest.TestCase):
    def setUp(self):
        e2e.require_test_env()
        e2e.reset()

    def assert_exit_after_reply(self, clock, reply):
        self.assertEqual(clock.join(15), 0)
        delay = clock.at - reply["t"] / 1000.0
        self.assertGreaterEqual(delay, 0.85)
        self.assertLess(delay, 2.5)

    def test_an_appimage_is_made_executable_started_and_outlives_the_shell(self):
        with temporary_folder() as tmpdir:
            path = os.path.join(tmpdir, "pelun-update", "tool.AppImage")
            steps = [
                call("pelun_update_begin", filename="tool.AppImage", total=len(APPIMAGE)),
                call("pelun_update_chunk", data=b64(APPIMAGE)),
                call("pelun_update_install"),
            ]
            with shell_on(steps, tmpdir, stdin=STDIN) as program:
                clock = ExitClock(program)
                body = transfer_report(program)
                install = body["results"][2]
                self.assertEqual(outcome(install), ("ok", path))
                self.assert_exit_after_reply(clock, install)
                self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), 0o755)
                start = program.recorded("installer")[0]
                self.assertEqual((start["argc"], start["stdin"]), (0, STDIN.strip()))
                # The installer goes on after the shell has ended.
                e2e.wait_until(lambda: "still running" in recorded_events(program), timeout=10,
                               what="the installer's second line")
            self.assertNotIn("installer", program.stdout + program.stderr)
            self.assertEqual(read(path), APPIMAGE)

    def test_a_debian_package_goes_to_xdg_open_and_is_reaped(self):
        with temporary_folder() as tmpdir:
            path = os.path.join(tmpdir, "pelun-update", "update.deb")
            # The slot stays as it was, so a second install before the exit starts the opener
            # again and a second exit thread; the shell still ends once, with status 0.
            steps = [
                call("pelun_update_begin", filename="update.deb"),
                call("pelun_update_chunk", data=b64(b"not really a package")),
                call("pelun_update_install"),
                call("pelun_update_install"),
            ]
            with shell_on(steps, tmpdir) as program:
                clock = ExitClock(program)
                opened = e2e.wait_until(lambda: program.recorded("xdg-open"), timeout=30, what="xdg-open")
                self.assertEqual(opened[0]["argv"], [path])
                # The opener ends at once; the shell reaps it while it still runs.
                pid = opened[0]["pid"]
                e2e.wait_until(lambda: process_state(pid) is None or not program.alive(), timeout=5,
                               what="the opener reaped")
                self.assertTrue(program.alive(), "the shell ended before its child was seen reaped")
                body = transfer_report(program)
                self.assertEqual([outcome(r) for r in body["results"][2:]], [("ok", path), ("ok", path)])
                self.assert_exit_after_reply(clock, body["results"][2])
            self.assertEqual([c["argv"] for c in program.recorded("xdg-open")], [[path], [path]])

    def test_failed_installs_keep_the_shell_running_and_the_slot_as_it_was(self):
        with temporary_folder() as tmpdir:
            appimage = os.path.join(tmpdir, "pelun-update", "a.AppImage")
            exe = os.path.join(tmpdir, "pelun-update", "Setup.EXE")
            cases = [
                ("begin with a total", call("pelun_update_begin", filename="a.AppImage", total=1000),
                 ("ok", appimage)),
                ("900 of 1000 bytes", ["random", "pelun_update_chunk", 900, 900], None),
                ("install short of the total", call("pelun_update_install"), ("error", "size mismatch")),
                ("the last 100 bytes", ["random", "pelun_update_chunk", 100, 100], None),
                ("file truncated by hand", ["signal", "complete"], None),
                ("", ["wait", "truncated"], None),
                ("install of the truncated file", call("pelun_update_install"), ("error", "incomplete download")),
                ("windows installer", call("pelun_update_begin", filename="Setup.EXE"), ("ok", exe)),
                ("its bytes", call("pelun_update_chunk", data="QUJD"), ("ok", 3)),
                ("install of a file that cannot run", call("pelun_update_install"),
                 ("error", "Failed to start installer: Permission denied (os error 13)")),
                ("the slot goes on", call("pelun_update_chunk", data="QUJD"), ("ok", 6)),
            ]
            with shell_on([step for _, step, _ in cases], tmpdir) as program:
                page_signal("complete", program)
                os.truncate(appimage, 500)
                go("truncated")
                body = transfer_report(program)
                time.sleep(2.0)
                self.assertTrue(program.alive(), "the shell ended after a failed install")
            results = body["results"]
            calls = [(label, expected) for label, step, expected in cases if step[0] == "call"]
            got = [r for r in results if "random" not in r]
            self.assertEqual(len(got), len(calls))
            for (label, expected), result in zip(calls, got):
                with self.subTest(label):
                    self.assertEqual(outcome(result), expected)
            streamed = [r for r in results if "random" in r]
            self.assertEqual([outcome(o) for r in streamed for o in r["outcomes"]], [("ok", 900), ("ok", 1000)])
            self.assertEqual(program.recorded(), [])
            self.assertEqual(os.path.getsize(appimage), 500)
            self.assertEqual(stat.S_IMODE(os.stat(appimage).st_mode) & 0o111, 0)
            self.assertEqual(read(exe), b"ABCABC")


if __name__ == "__main__":
    unittest.main()

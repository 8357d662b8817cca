"""The download slots in the real shell: a streamed update with its progress events and the exact
file, begins that start over, refused chunks and begins that change nothing, the slot folders'
safe form, and a transfer cut short by the shell's death."""

import hashlib
import os
import signal
import stat
import unittest

import pelun_e2e as e2e
from slot_pages import (FOREIGN_FOLDER, MiB, b64, call, go, outcome, progress, read, shell_on,
                        signal as page_signal, temporary_folder, transfer_report)


def update_folder(tmpdir):
    return os.path.join(tmpdir, "pelun-update")


def store_folder(tmpdir):
    return os.path.join(tmpdir, "pelun-varesk")


class TransferTest(unittest.TestCase):
    def setUp(self):
        e2e.require_test_env()
        e2e.reset()

    def run_page(self, steps, tmpdir):
        with shell_on(steps, tmpdir) as program:
            return transfer_report(program)

    def assert_outcomes(self, cases, results):
        """cases: [(label, step, expected outcome)], results: the page's, in the same order."""
        self.assertEqual(len(results), len(cases))
        for (label, _, expected), result in zip(cases, results):
            with self.subTest(label):
                self.assertEqual(outcome(result), expected)

    def test_update_streamed_in_chunks_gives_progress_and_the_exact_file(self):
        total = 5 * MiB + 123  # two whole chunks of 2 MiB and a smaller last one
        with temporary_folder() as tmpdir:
            body = self.run_page([
                ["listen"],
                call("pelun_update_begin", filename="dir/sub\\Pelun Update (2).AppImage", total=total),
                ["random", "pelun_update_chunk", total, 2 * MiB],
                ["events", 3],
            ], tmpdir)
            path = os.path.join(update_folder(tmpdir), "PelunUpdate2.AppImage")
            begin, streamed = body["results"]
            self.assertEqual(outcome(begin), ("ok", path))
            counts = [2 * MiB, 4 * MiB, total]
            self.assertEqual([outcome(r) for r in streamed["outcomes"]], [("ok", n) for n in counts])
            self.assertEqual(body["events"], [progress(2 * MiB, total, 40), progress(4 * MiB, total, 80),
                                              progress(total, total, 100)])
            data = read(path)
            self.assertEqual(len(data), total)
            self.assertEqual(hashlib.sha256(data).hexdigest(), streamed["sha256"])
            self.assertEqual(stat.S_IMODE(os.stat(update_folder(tmpdir)).st_mode), 0o700)

    def test_a_second_begin_with_the_same_name_starts_over(self):
        with temporary_folder() as tmpdir:
            path = os.path.join(update_folder(tmpdir), "a.deb")
            cases = [
                ("first begin", call("pelun_update_begin", filename="a.deb", total=6), ("ok", path)),
                ("first chunk", call("pelun_update_chunk", data="QUJD"), ("ok", 3)),
                ("second begin, total null", call("pelun_update_begin", filename="a.deb", total=None),
                 ("ok", path)),
                ("chunk after it counts from 0", call("pelun_update_chunk", data="REVG"), ("ok", 3)),
            ]
            body = self.run_page([["listen"]] + [step for _, step, _ in cases] + [["events", 2]], tmpdir)
            self.assert_outcomes(cases, body["results"])
            self.assertEqual(body["events"], [progress(3, 6, 50), progress(3, 0, -1)])
            self.assertEqual(read(path), b"DEF")

    def test_refused_calls_change_nothing(self):
        with temporary_folder() as tmpdir:
            update = os.path.join(update_folder(tmpdir), "x.AppImage")
            store = os.path.join(store_folder(tmpdir), "s.deb")

            def argument(key, command, detail):
                return ("error", "invalid args `%s` for command `%s`: %s" % (key, command, detail))

            cases = [
                ("update chunk before any begin", call("pelun_update_chunk", data="QUJD"),
                 ("error", "no download in progress")),
                ("bad text before any begin: decoding comes first", call("pelun_update_chunk", data="QU*D"),
                 ("error", "bad base64")),
                ("update install before any begin", call("pelun_update_install"),
                 ("error", "no download in progress")),
                ("total with a fraction", call("pelun_update_begin", filename="t.exe", total=1.5),
                 argument("total", "pelun_update_begin",
                          "invalid type: floating point number, expected an unsigned 64-bit integer")),
                ("negative total", call("pelun_varesk_begin", filename="t.exe", total=-1),
                 argument("total", "pelun_varesk_begin",
                          "invalid value: negative integer, expected an unsigned 64-bit integer")),
                ("no file name", call("pelun_update_begin"),
                 argument("filename", "pelun_update_begin",
                          "command pelun_update_begin missing required key filename")),
                ("name of dots", call("pelun_update_begin", filename="...."), ("error", "bad installer name")),
                ("zip archive", call("pelun_varesk_begin", filename="t.zip"),
                 ("error", "unsupported installer kind")),
                ("update begin", call("pelun_update_begin", filename="x.AppImage", total=4), ("ok", update)),
                ("bad text on an active slot", call("pelun_update_chunk", data="QU*D"), ("error", "bad base64")),
                ("chunk text not a string", call("pelun_update_chunk", data=12),
                 argument("data", "pelun_update_chunk", "invalid type: integer, expected a string")),
                ("chunk without text", call("pelun_varesk_chunk"),
                 argument("data", "pelun_varesk_chunk", "command pelun_varesk_chunk missing required key data")),
                ("update chunk", call("pelun_update_chunk", data="QU JD\n"), ("ok", 3)),
                ("empty chunk", call("pelun_update_chunk", data=""), ("ok", 3)),
                ("lone symbol", call("pelun_update_chunk", data="Q"), ("ok", 3)),
                ("padding ends the text", call("pelun_update_chunk", data="QQ=QUJD"), ("ok", 4)),
                ("store chunk before its begin", call("pelun_varesk_chunk", data="QUJD"),
                 ("error", "no download in progress")),
                ("store begin", call("pelun_varesk_begin", filename="s.deb"), ("ok", store)),
                ("store chunk", call("pelun_varesk_chunk", data="QUJD"), ("ok", 3)),
                ("cancel", call("pelun_varesk_cancel"), ("ok", None)),
                ("store chunk after cancel", call("pelun_varesk_chunk", data="QUJD"),
                 ("error", "no download in progress")),
                ("cancel of an empty slot", call("pelun_varesk_cancel"), ("ok", None)),
            ]
            body = self.run_page([["listen"]] + [step for _, step, _ in cases] + [["events", 4]], tmpdir)
            self.assert_outcomes(cases, body["results"])
            # Only the written update chunks are heard; the empty one and the lone symbol too.
            self.assertEqual(body["events"], [progress(3, 4, 75), progress(3, 4, 75), progress(3, 4, 75),
                                              progress(4, 4, 100)])
            self.assertEqual(read(update), b"ABCA")
            self.assertEqual(sorted(os.listdir(update_folder(tmpdir))), ["x.AppImage"])
            self.assertEqual(os.listdir(store_folder(tmpdir)), [])

    def test_a_file_deleted_by_hand_fails_its_chunks_and_cancel_still_empties_the_slot(self):
        with temporary_folder() as tmpdir:
            path = os.path.join(store_folder(tmpdir), "s.deb")
            cases = [
                ("begin", call("pelun_varesk_begin", filename="s.deb"), ("ok", path)),
                ("chunk", call("pelun_varesk_chunk", data="QUJD"), ("ok", 3)),
                ("", ["signal", "written"], None),
                ("", ["wait", "deleted"], None),
                ("chunk after the file was deleted: not created again", call("pelun_varesk_chunk", data="QUJD"),
                 ("error", "No such file or directory (os error 2)")),
                ("cancel", call("pelun_varesk_cancel"), ("ok", None)),
                ("chunk after cancel", call("pelun_varesk_chunk", data="QUJD"), ("error", "no download in progress")),
            ]
            with shell_on([step for _, step, _ in cases], tmpdir) as program:
                page_signal("written", program)
                os.remove(path)
                go("deleted")
                body = transfer_report(program)
            self.assert_outcomes([c for c in cases if c[1][0] == "call"], body["results"])
            self.assertEqual(os.listdir(store_folder(tmpdir)), [])

    def test_a_symlink_planted_at_a_slot_folder_is_refused(self):
        with temporary_folder() as tmpdir:
            decoy = os.path.join(tmpdir, "decoy")
            os.mkdir(decoy)
            os.symlink(decoy, update_folder(tmpdir))
            # The store folder is swapped for a symlink after its begin, under a download.
            elsewhere = os.path.join(tmpdir, "elsewhere")
            os.mkdir(elsewhere)
            with open(os.path.join(elsewhere, "s.deb"), "wb"):
                pass
            steps = [
                call("pelun_update_begin", filename="u.AppImage"),
                call("pelun_varesk_begin", filename="s.deb"),
                ["signal", "begun"], ["wait", "swapped"],
                call("pelun_varesk_chunk", data="QUJD"),
                call("pelun_varesk_cancel"),
            ]
            with shell_on(steps, tmpdir) as program:
                page_signal("begun", program)
                os.rename(store_folder(tmpdir), os.path.join(tmpdir, "moved"))
                os.symlink(elsewhere, store_folder(tmpdir))
                go("swapped")
                body = transfer_report(program)
            self.assertEqual([outcome(r) for r in body["results"]], [
                ("error", FOREIGN_FOLDER),
                ("ok", os.path.join(store_folder(tmpdir), "s.deb")),
                ("error", FOREIGN_FOLDER),
                ("ok", None),
            ])
            self.assertEqual(os.listdir(decoy), [])
            self.assertEqual(read(os.path.join(elsewhere, "s.deb")), b"")
            self.assertTrue(os.path.islink(update_folder(tmpdir)))

    def test_a_folder_of_another_user_is_refused(self):
        with temporary_folder() as tmpdir:
            for folder in (update_folder(tmpdir), store_folder(tmpdir)):
                os.mkdir(folder, 0o777)
                try:
                    os.chown(folder, 4242, 4242)
                except OSError as e:
                    self.skipTest("cannot give a folder to another user here: %s" % e)
                os.chmod(folder, 0o777)
            body = self.run_page([
                call("pelun_update_begin", filename="u.AppImage"),
                call("pelun_varesk_begin", filename="s.deb"),
            ], tmpdir)
            self.assertEqual([outcome(r) for r in body["results"]],
                             [("error", FOREIGN_FOLDER), ("error", FOREIGN_FOLDER)])
            for folder in (update_folder(tmpdir), store_folder(tmpdir)):
                self.assertEqual(os.listdir(folder), [])
                self.assertEqual(stat.S_IMODE(os.stat(folder).st_mode), 0o777)

    def test_a_shell_killed_during_a_transfer_leaves_nothing_complete(self):
        total = 16 * MiB
        with temporary_folder() as tmpdir:
            path = os.path.join(update_folder(tmpdir), "big.AppImage")
            steps = [call("pelun_update_begin", filename="big.AppImage", total=total),
                     ["random", "pelun_update_chunk", total, 1 * MiB]]
            with shell_on(steps, tmpdir) as program:
                e2e.wait_until(lambda: os.path.exists(path) and os.path.getsize(path) >= 3 * MiB,
                               timeout=60, what="part of the update written")
                os.kill(program.pid, signal.SIGKILL)
                self.assertEqual(program.wait(10), -signal.SIGKILL)
            left = os.path.getsize(path)
            self.assertLess(left, total)

            e2e.reset()
            cases = [
                ("install after the restart", call("pelun_update_install"), ("error", "no download in progress")),
                ("begin again", call("pelun_update_begin", filename="big.AppImage", total=3), ("ok", path)),
                ("install right after the begin", call("pelun_update_install"), ("error", "incomplete download")),
                ("chunk counts from 0", call("pelun_update_chunk", data="QUJD"), ("ok", 3)),
            ]
            body = self.run_page([step for _, step, _ in cases], tmpdir)
            self.assert_outcomes(cases, body["results"])
            self.assertEqual(read(path), b"ABC")


if __name__ == "__main__":
    unittest.main()

"""The speech commands of the real shell. spd-say is the recorder (tests/e2e/recorders), which
logs its exact arguments; PATH is a folder of the test's own, so each test decides whether
`which` and spd-say exist."""

import os
import shutil
import tempfile
import time
import unittest

import pelun_e2e as e2e
from page_driver import PageDriver, driven_page

RECORDER = os.path.join(e2e.RECORDERS, "recorder")


def zombie_children(pid):
    found = []
    for child in e2e.descendants(pid):
        try:
            with open("/proc/%d/stat" % child) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if fields[0] == "Z":
            found.append(child)
    return found


class SpeechTest(unittest.TestCase):
    def setUp(self):
        e2e.require_test_env()
        e2e.reset()
        self.bin = tempfile.mkdtemp(prefix="speech-path-")
        self.addCleanup(shutil.rmtree, self.bin, True)

    def provide(self, name, target):
        os.symlink(target, os.path.join(self.bin, name))

    def start(self):
        env = dict(e2e.NO_LOCALE, PATH=self.bin)
        shell = e2e.start_shell([driven_page("main")], env=env)
        self.addCleanup(shell.stop)
        page = PageDriver("main", program=shell)
        page.wait_ready()
        return shell, page

    def runs(self, shell):
        return [call["argv"] for call in shell.recorded("spd-say")]

    def wait_runs(self, shell, count):
        return e2e.wait_until(lambda: len(self.runs(shell)) >= count and self.runs(shell),
                              timeout=10, what="%d spd-say runs" % count)

    def test_each_speaking_run_follows_a_cancel_run(self):
        self.provide("which", shutil.which("which", path="/usr/bin:/bin"))
        self.provide("spd-say", RECORDER)
        shell, page = self.start()
        self.assertEqual(page.invoke("tts_available"), {"ok": True, "value": True})
        latin, persian = "a" * 450, "\u0633" * 400
        cases = [
            # (name, arguments, the speaking run's arguments after "spd-say")
            ("hyphens_are_text", {"text": "--help", "lang": "fa-IR", "rate": 1.125},
             ["-r", "13", "-l", "fa", "--", "--help"]),
            ("one_hyphen", {"text": "-x", "rate": 0.875}, ["-r", "-13", "--", "-x"]),
            ("blanks_kept_no_lang", {"text": "  salam  "}, ["-r", "0", "--", "  salam  "]),
            ("null_rate_and_lang", {"text": "x", "rate": None, "lang": None}, ["-r", "0", "--", "x"]),
            ("underscore_tag", {"text": "x", "lang": "en_US", "rate": 3}, ["-r", "100", "-l", "en", "--", "x"]),
            ("empty_lang", {"text": "x", "lang": "", "rate": 0}, ["-r", "-90", "-l", "", "--", "x"]),
            ("450_latin", {"text": latin, "rate": 0.5}, ["-r", "-50", "--", "a" * 400]),
            ("400_persian_whole", {"text": persian, "lang": "fa"}, ["-r", "0", "-l", "fa", "--", persian]),
        ]
        for name, args, spoken in cases:
            with self.subTest(name):
                before = len(self.runs(shell))
                self.assertEqual(page.invoke("tts_speak", args), {"ok": True, "value": None})
                runs = self.wait_runs(shell, before + 2)[before:]
                self.assertEqual(runs, [["-C"], spoken])

    def test_white_space_argument_errors_and_a_nul_character(self):
        self.provide("which", shutil.which("which", path="/usr/bin:/bin"))
        self.provide("spd-say", RECORDER)
        shell, page = self.start()
        quiet = [
            ("blanks_tabs_line_feeds", {"text": " \t\n \u00a0"}, None),
            ("white_space_past_400_then_words", {"text": " " * 400 + "words"}, None),
        ]
        for name, args, _ in quiet:
            with self.subTest(name):
                self.assertEqual(page.invoke("tts_speak", args), {"ok": True, "value": None})
        refused = [
            ("rate_as_text", {"text": "x", "rate": "1.5"}, "rate"),
            ("rate_as_bool", {"text": "x", "rate": True}, "rate"),
            ("lang_as_number", {"text": "x", "lang": 7}, "lang"),
            ("text_missing", {"rate": 1}, "text"),
        ]
        for name, args, key in refused:
            with self.subTest(name):
                result = page.invoke("tts_speak", args)
                self.assertFalse(result["ok"])
                self.assertTrue(result["error"].startswith("invalid args `%s` for command `tts_speak`: " % key),
                                result["error"])
        # A NUL character cannot reach the program: the cancel runs, the speaking run does not.
        self.assertEqual(page.invoke("tts_speak", {"text": "a\u0000b"}),
                         {"ok": False, "error": "Invalid argument (os error 22)"})
        self.assertEqual(self.wait_runs(shell, 1), [["-C"]])
        self.assertEqual(page.invoke("tts_speak", {"rate": 1})["error"],
                         "invalid args `text` for command `tts_speak`: command tts_speak missing required key text")
        time.sleep(0.5)
        self.assertEqual(self.runs(shell), [["-C"]])

    def test_stop_cancels_and_a_second_speak_cancels_the_first(self):
        self.provide("which", shutil.which("which", path="/usr/bin:/bin"))
        self.provide("spd-say", RECORDER)
        shell, page = self.start()
        self.assertEqual(page.invoke("tts_stop", {"ignored": 1}), {"ok": True, "value": None})
        self.assertEqual(self.wait_runs(shell, 1), [["-C"]])
        page.run("await Promise.all([__SHELL__.invoke('tts_speak', {text: 'one'}),"
                 " __SHELL__.invoke('tts_speak', {text: 'two'})]); return null")
        runs = self.wait_runs(shell, 5)[1:]
        one, two, cancel = ["-r", "0", "--", "one"], ["-r", "0", "--", "two"], ["-C"]
        self.assertCountEqual(runs, [cancel, one, cancel, two])
        # Each cancel run is waited for before its speaking run starts, but the first speaking
        # run is not waited for: its line may come before or after the second cancel's. What
        # holds is that a cancel comes first and that each speaking run follows its own cancel.
        second_cancel = max(i for i, run in enumerate(runs) if run == cancel)
        self.assertEqual(runs[0], cancel, runs)
        self.assertGreater(runs.index(two), second_cancel, runs)
        # The speaking runs were never waited for, and still no zombie is left behind.
        e2e.wait_until(lambda: not zombie_children(shell.pid), timeout=5, what="no zombie children")

    def test_without_spd_say_and_the_first_answer_kept(self):
        self.provide("which", shutil.which("which", path="/usr/bin:/bin"))
        shell, page = self.start()
        self.assertEqual(page.invoke("tts_available"), {"ok": True, "value": False})
        self.assertEqual(page.invoke("tts_speak", {"text": "x"}), {"ok": False, "error": "no tts backend"})
        self.assertEqual(page.invoke("tts_stop"), {"ok": True, "value": None})
        self.assertEqual(self.runs(shell), [])
        # spd-say appears: the cached answer stays, while speaking looks again and speaks.
        self.provide("spd-say", RECORDER)
        self.assertEqual(page.invoke("tts_available"), {"ok": True, "value": False})
        self.assertEqual(page.invoke("tts_speak", {"text": "now"}), {"ok": True, "value": None})
        self.assertEqual(self.wait_runs(shell, 2), [["-C"], ["-r", "0", "--", "now"]])

    def test_without_which(self):
        self.provide("spd-say", RECORDER)
        shell, page = self.start()
        self.assertEqual(page.invoke("tts_available"), {"ok": True, "value": False})
        self.assertEqual(page.invoke("tts_speak", {"text": "x"}), {"ok": False, "error": "no tts backend"})
        self.assertEqual(page.invoke("tts_stop"), {"ok": True, "value": None})
        self.assertEqual(self.runs(shell), [])

    def test_a_speaking_run_that_cannot_start_answers_the_system_error(self):
        self.provide("which", shutil.which("which", path="/usr/bin:/bin"))
        broken = os.path.join(self.bin, "spd-say")
        with open(broken, "w") as f:
            f.write("#!/nonexistent/interpreter\n")
        os.chmod(broken, 0o755)
        shell, page = self.start()
        self.assertEqual(page.invoke("tts_speak", {"text": "x"}),
                         {"ok": False, "error": "No such file or directory (os error 2)"})


if __name__ == "__main__":
    unittest.main()

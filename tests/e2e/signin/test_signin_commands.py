"""The five sign-in commands of the real shell, called by pages in window "main" and in further
windows, against the real keyring and the fake platform server."""

import json
import os
import time
import unittest

import pelun_e2e as e2e
from signin_e2e import (ATTRS, PANEL, VALID, SigninCase, api_requests, call_outcomes, log_lines,
                        panel_page, storage_reports, wait_for_log, wait_for_storage)

STATE, MINT, SHARE = "pelun_signin_state", "pelun_signin_mint", "pelun_signin_share"
FORGET, FORGET_HERE = "pelun_signin_forget", "pelun_signin_forget_here"
REFRESH, TICKET, CLIENT_SESSION = "/api/auth/refresh", "/api/sso/ticket", "/api/sso/client-session"
OPEN_WINDOW = "pelun_open_window"
NO = ("error", "no")
SIGNED_OUT_ELSEWHERE = "signed out elsewhere: clearing this app's cookies and showing the sign-in wall"


def missing(command, key):
    return ("error", "invalid args `%s` for command `%s`: command %s missing required key %s"
            % (key, command, command, key))


def command_requests():
    """The sign-in requests of the commands (the start-up's refresh left out)."""
    return [r for r in api_requests() if r["path"] != REFRESH]


class SigninCommandsTest(SigninCase, unittest.TestCase):
    def setUp(self):
        super().setUp()
        self.reset_server()

    def reset_server(self):
        """A fresh server whose refresh fails, so that a stored record stays as the test stored
        it through the shell's start-up hand-off ("offline") for the commands to work on."""
        e2e.reset()
        e2e.add_fault(REFRESH, "status", method="POST", status=500)

    def calls(self, calls, start=None, env=None, host="web.pelun.io"):
        """Starts the shell on a page of the platform host making `calls`; gives the outcomes and
        the sign-in log lines once they are in."""
        start = start or panel_page("", calls=calls, go=PANEL)
        with self.shell([start], **(env or {})) as program:
            outcomes = call_outcomes(host, program=program)
            return outcomes, log_lines(program)

    def record(self):
        text = self.stored()
        return json.loads(text) if text else None

    # --- state --------------------------------------------------------------------------------

    def test_state_answers_whether_a_valid_record_is_stored(self):
        for name, text, signed_in in [("valid_record", VALID, True),
                                      ("no_record", None, False),
                                      ("invalid_record", '{"v":1,"user_id":"u"}', False)]:
            with self.subTest(name):
                self.reset_server()
                e2e.secret_tool("clear", *ATTRS)
                if text is not None:
                    self.store(text)
                outcomes, _ = self.calls([[STATE, {}]])
                self.assertEqual(outcomes, [("ok", {"signed_in": signed_in})])
                self.assertEqual(self.stored(), text)

    def test_state_is_false_when_the_secret_service_fails(self):
        self.store()
        with e2e.bus_without_secrets() as bus_env:
            outcomes, _ = self.calls([[STATE, {}]], env=bus_env)
        self.assertEqual(outcomes, [("ok", {"signed_in": False})])

    # --- mint and share -----------------------------------------------------------------------

    def test_mint_writes_the_record_of_the_client_session(self):
        self.store()
        e2e.server().call("POST", "/__test/signin/user", {"id": "user-77"})
        outcomes, lines = self.calls([[MINT, {"access": "access-from-page "}]])
        self.assertEqual(outcomes, [("ok", True)])
        self.assertEqual(lines[-1:], ["mint: shared record written"])
        ticket, session = command_requests()[-2:]
        self.assertEqual([ticket["path"], session["path"]], [TICKET, CLIENT_SESSION])
        # The access text goes out as the page sent it, trailing blank included.
        self.assertEqual(ticket["headers"]["authorization"], "Bearer access-from-page ")
        issued = json.loads(session["body"])["ticket"]
        self.assertTrue(issued.startswith("ticket-"))
        record = self.record()
        self.assertEqual(record["user_id"], "user-77")
        self.assertTrue(record["refresh_token"].startswith("refresh-"), record)
        self.assertFalse(os.path.exists(self.path("device.lock")))

    def test_share_writes_the_record_of_the_client_session(self):
        outcomes, lines = self.calls([[SHARE, {"ticket": "ticket-from-page"}]])
        self.assertEqual(outcomes, [("ok", True)])
        self.assertEqual(lines[-1:], ["adopt: shared record written"])
        self.assertEqual([r["path"] for r in command_requests()], [CLIENT_SESSION])
        self.assertEqual(json.loads(command_requests()[0]["body"]), {"ticket": "ticket-from-page"})
        record = self.record()
        self.assertEqual(record["user_id"], "user-42")
        self.assertTrue(record["refresh_token"].startswith("refresh-"), record)

    def test_blank_and_missing_texts(self):
        # A lock held elsewhere: a command that took it would answer "busy" after 3 s.
        lock = self.hold_lock()
        self.store()
        outcomes, lines = self.calls([[MINT, {"access": " \t "}], [SHARE, {"ticket": "\u3000"}],
                                      [MINT, {}], [SHARE, {"ticket": 5}], [MINT, []]])
        self.assertEqual(outcomes[:3], [("error", "bad-token"), ("error", "bad-ticket"),
                                        missing(MINT, "access")])
        kind, text = outcomes[3]
        self.assertEqual(kind, "error")
        self.assertTrue(text.startswith("invalid args `ticket` for command `%s`: " % SHARE), text)
        self.assertEqual(outcomes[4], missing(MINT, "access"))
        self.assertEqual(lines[-2:], ["mint: bad-token", "adopt: bad-ticket"])
        self.assertEqual(command_requests(), [])
        self.assertEqual(self.stored(), VALID)
        self.assertTrue(os.path.exists(lock))

    def test_failures_give_their_words_and_leave_the_record(self):
        # name, faults (path, action, members), lock held, word
        rows = [
            ("ticket_401", [(TICKET, "status", {"status": 401})], False, "refused"),
            ("ticket_403", [(TICKET, "status", {"status": 403})], False, "refused"),
            ("ticket_500", [(TICKET, "status", {"status": 500})], False, "unavailable"),
            ("ticket_not_json", [(TICKET, "raw_body", {"status": 200, "body": "not json"})],
             False, "bad-reply"),
            ("session_401", [(CLIENT_SESSION, "status", {"status": 401})], False, "refused"),
            ("session_without_user",
             [(CLIENT_SESSION, "raw_body", {"status": 200,
                                            "body": '{"token":"a","refreshToken":"refresh-000001"}'})],
             False, "bad-reply"),
            ("user_id_breaks_the_rules",
             [(CLIENT_SESSION, "raw_body",
               {"status": 200, "body": '{"user":{"id":"a b"},"token":"a","refreshToken":"refresh-000001"}'})],
             False, "no-vault"),
            ("lock_held_elsewhere", [], True, "busy"),
        ]
        for name, faults, locked, word in rows:
            with self.subTest(name):
                self.reset_server()
                e2e.secret_tool("clear", *ATTRS)
                self.store()
                for path, action, members in faults:
                    e2e.add_fault(path, action, method="POST", **members)
                lock = self.hold_lock() if locked else None
                outcomes, lines = self.calls([[MINT, {"access": "access-good"}]])
                self.assertEqual(outcomes, [("error", word)])
                self.assertEqual(lines[-1:], ["mint: " + word])
                self.assertEqual(self.stored(), VALID)
                if lock:
                    self.assertEqual(command_requests(), [])
                    os.remove(lock)
                self.assertFalse(os.path.exists(self.path("device.lock")))

    # --- forget -------------------------------------------------------------------------------

    def test_forget_signs_out_and_the_watch_acts_on_it(self):
        # A further window signs out; window "main" is then sent back to its start address.
        self.store()
        other = panel_page("", calls=[[FORGET, {}]])
        start = panel_page("keep=1", calls=[[OPEN_WINDOW, {"url": other, "label": "pelun-battle-1"}]])
        with self.shell([start]) as program:
            self.assertEqual(call_outcomes(href=other, program=program), [("ok", True)])
            wait_for_log(program, "forget: record removed")
            wait_for_log(program, SIGNED_OUT_ELSEWHERE, timeout=5)
            again = wait_for_storage(start, count=2, program=program)
            lines = log_lines(program)
        self.assertEqual((again["mark"], again["cookies"]), (None, ""))
        self.assertEqual(lines.count(SIGNED_OUT_ELSEWHERE), 1)
        self.assertIsNone(self.stored())
        self.assertIsNotNone(self.marker())

    def test_forget_without_a_record_still_moves_the_marker(self):
        self.write_marker(1000)
        outcomes, lines = self.calls([[FORGET, {}]], start=panel_page("", calls=[[FORGET, {}]],
                                                                       go=PANEL))
        self.assertEqual(outcomes, [("ok", False)])
        self.assertIn("forget: no record", lines)
        self.assertGreater(int(self.marker()), 1000)

    def test_forget_here_clears_this_app_and_opens_the_panel(self):
        # The start address comes from the command line; forget_here still ends on the panel.
        self.store()
        second = panel_page("step=2", calls=[[FORGET_HERE, {}]])
        start = panel_page("keep=1", go=second)
        with self.shell([start]) as program:
            outcomes = call_outcomes(href=second, program=program)
            kept = wait_for_storage(second, program=program)
            panel = wait_for_storage(PANEL, program=program)
            time.sleep(2.0)  # more than one watcher period: the watch must not act on it
            lines = log_lines(program)
        self.assertEqual(outcomes, [("ok", True)])
        # The second page still saw what the first kept; the panel sees nothing of it.
        self.assertEqual((kept["mark"], kept["cookies"]), ("kept", "pelun_e2e_seen=1"))
        self.assertEqual((panel["mark"], panel["cookies"]), (None, ""))
        self.assertEqual(lines[-2:], ["forget: record removed",
                                      "forget: this app clears its cookies now"])
        self.assertNotIn(SIGNED_OUT_ELSEWHERE, lines)
        self.assertIsNone(self.stored())

    def test_forget_here_while_the_lock_is_held_changes_nothing(self):
        self.store()
        lock = self.hold_lock()
        start = panel_page("keep=1", calls=[[FORGET_HERE, {}]])
        with self.shell([start]) as program:
            self.assertEqual(call_outcomes(program=program), [("error", "busy")])
            time.sleep(1.0)
            self.assertEqual(len(storage_reports()), 1, "the page was left")
            lines = log_lines(program)
        self.assertEqual(lines[-1], "forget: busy")
        self.assertEqual(self.stored(), VALID)
        self.assertIsNone(self.marker())
        os.remove(lock)

    # --- the page guard and the switch --------------------------------------------------------

    def test_the_guard_refuses_every_page_but_the_own_and_forget_works_there(self):
        guarded = [[STATE, {}], [MINT, {"access": "access-x"}], [SHARE, {"ticket": "ticket-x"}],
                   [FORGET_HERE, {}], [MINT, {}]]
        refused = [NO, NO, NO, NO, missing(MINT, "access")]
        with self.subTest("window main on another admitted host"):
            self.store()
            foreign = panel_page("", host="pelun.app", calls=guarded)
            outcomes, _ = self.calls(None, start=panel_page("", go=foreign), host="pelun.app")
            self.assertEqual(outcomes, refused)
            self.assertEqual(self.stored(), VALID)
        with self.subTest("a further window on the platform host"):
            self.reset_server()
            other = panel_page("", calls=guarded + [[FORGET, {}]])
            start = panel_page("", calls=[[OPEN_WINDOW, {"url": other, "label": "pelun-battle-1"}]])
            with self.shell([start]) as program:
                outcomes = call_outcomes(href=other, program=program)
            self.assertEqual(outcomes, refused + [("ok", True)])
            self.assertEqual(command_requests()[-1]["path"], "/api/auth/logout")
            self.assertIsNone(self.stored())

    def test_switched_off_each_command_answers_without_doing_anything_else(self):
        self.store()
        start = panel_page("keep=1", calls=[[STATE, {}], [MINT, {"access": "access-x"}],
                                            [SHARE, {"ticket": "ticket-x"}], [FORGET, {}],
                                            [FORGET_HERE, {}]])
        with self.shell([start], PELUN_SHARED_SIGNIN="0") as program:
            outcomes = call_outcomes(href=start, program=program)
            panel = wait_for_storage(PANEL, program=program)
            lines = log_lines(program)
        self.assertEqual(outcomes, [("ok", {"signed_in": False})] + [("ok", False)] * 4)
        # forget_here still clears this app and opens the panel.
        self.assertEqual((panel["mark"], panel["cookies"]), (None, ""))
        self.assertEqual(lines, ["start: off", "forget: this app clears its cookies now"])
        self.assertEqual(command_requests(), [])
        self.assertEqual(self.stored(), VALID)
        self.assertIsNone(self.marker())


if __name__ == "__main__":
    unittest.main()

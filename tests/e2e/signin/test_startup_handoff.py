"""The start-up hand-off of the real shell: a record stored in the real keyring signs window
"main" in through a one-time ticket from the fake platform server; every other outcome leaves
the start address, with its log line and the record in the state that outcome leaves."""

import json
import os
import time
import unittest

import pelun_e2e as e2e
from signin_e2e import (ATTRS, STORED_TOKEN, VALID, SigninCase, api_requests, log_lines,
                        panel_page, wait_for_log, wait_for_storage, watcher_running)

HANDED_OFF = "start: shared session \u2192 ticket hand-off"
REFRESH, TICKET, SESSION = "/api/auth/refresh", "/api/sso/ticket", "/api/sso/session"


def own_sign_in(word):
    return "start: own sign-in (%s)" % word


def request_paths():
    """The paths of the sign-in requests in order, a repeat of the same path counted once.

    libcurl sends a request once more on a fresh connection when the reused connection it first
    went out on was closed without a byte of reply; a reset exchange therefore reaches the server
    twice. The shell itself repeats no step."""
    paths = []
    for request in api_requests():
        if not paths or paths[-1] != request["path"]:
            paths.append(request["path"])
    return paths


class StartupHandoffTest(SigninCase, unittest.TestCase):
    def start(self, start, **env):
        """Runs the shell until window "main" reported from the start address; gives the log."""
        with self.shell([start], **env) as program:
            wait_for_storage(start, program=program)
            self.assertFalse(os.path.exists(self.path("device.lock")), "lock left behind")
            return log_lines(program)

    def test_a_stored_record_signs_window_main_in(self):
        self.store()
        start = panel_page("keep=1&x=%C3%A9")
        with self.shell([start]) as program:
            storage = wait_for_storage(start, program=program)
            lines = log_lines(program)
        self.assertEqual(lines, [HANDED_OFF])
        self.assertEqual(storage["href"], start)

        refresh, ticket, session, page = e2e.requests(path=r"/api/.*|/signin/panel\.html")[:4]
        self.assertEqual([r["path"] for r in (refresh, ticket, session, page)],
                         [REFRESH, TICKET, SESSION, "/signin/panel.html"])
        self.assertEqual(json.loads(refresh["body"]), {"refreshToken": STORED_TOKEN})
        self.assertNotIn("authorization", refresh["headers"])

        # The vault holds the rotated record; the ticket was asked for with the access token of
        # the same refresh reply (the fake server numbers each pair).
        record = json.loads(self.stored())
        self.assertEqual(record["user_id"], "user-1")
        self.assertTrue(record["refresh_token"].startswith("refresh-"), record)
        serial = record["refresh_token"][len("refresh-"):]
        self.assertEqual(ticket["headers"]["authorization"], "Bearer access-" + serial)

        issued = session["query"]["ticket"]
        self.assertTrue(issued.startswith("ticket-"))
        state = json.loads(e2e.server().call("GET", "/__test/signin/state")[2])
        self.assertEqual(state["used_tickets"], [issued])
        self.assertEqual(session["query_list"],
                         [["ticket", issued], ["next", "/signin/panel.html?keep=1&x=%C3%A9"]])
        self.assertEqual(page["host"], "web.pelun.io")
        self.assertIn("pelun_session=" + issued, page["headers"].get("cookie", ""))

    def test_the_panel_address_travels_as_next(self):
        self.store()
        with self.shell() as program:
            session = e2e.wait_for_request(path=SESSION, timeout=20)
            e2e.wait_for_report(lambda b: b["test"] == "boot", program=program, timeout=20)
        self.assertTrue(session["raw_query"].endswith(
            "&next=%2Fapp%2Femail%3Fstandalone%3D1%26sv%3D1.0.0.15"), session["raw_query"])

    def test_every_outcome_gives_its_line_its_record_and_the_start_address(self):
        # name, faults, record before, lock age (None: no lock), word, record after, requests
        rows = [
            ("no_record", [], None, None, "no-record", "absent", []),
            ("refresh_401", [(REFRESH, "status", {"status": 401})], VALID, None,
             "refused", "absent", [REFRESH]),
            ("refresh_500", [(REFRESH, "status", {"status": 500})], VALID, None,
             "offline", "unchanged", [REFRESH]),
            ("refresh_without_refresh_token",
             [(REFRESH, "raw_body", {"status": 200, "body": '{"token":"access-x"}'})], VALID,
             None, "offline", "unchanged", [REFRESH]),
            ("refresh_token_of_15_bytes",
             [(REFRESH, "raw_body",
               {"status": 200, "body": '{"token":"access-x","refreshToken":"short-token-15b"}'})],
             VALID, None, "no-vault", "unchanged", [REFRESH]),
            ("mint_403", [(TICKET, "status", {"status": 403})], VALID, None,
             "refused", "absent", [REFRESH, TICKET]),
            ("mint_unreachable", [(TICKET, "reset", {})], VALID, None,
             "offline", "rotated", [REFRESH, TICKET]),
            ("lock_held_elsewhere", [], VALID, 0.0, "busy", "unchanged", []),
            ("stale_lock_broken", [], VALID, 60.0, None, "rotated", [REFRESH, TICKET, SESSION]),
        ]
        for name, faults, before, lock_age, word, after, paths in rows:
            with self.subTest(name):
                e2e.reset()
                e2e.secret_tool("clear", *ATTRS)
                if before is not None:
                    self.store(before)
                for path, action, members in faults:
                    e2e.add_fault(path, action, method="POST", **members)
                lock = self.hold_lock(lock_age) if lock_age is not None else None
                start = panel_page("row=" + name)
                began = time.monotonic()
                with self.shell([start]) as program:
                    expected = HANDED_OFF if word is None else own_sign_in(word)
                    waited = wait_for_log(program, expected, timeout=20)
                    wait_for_storage(start, program=program)
                    lines = log_lines(program)
                self.assertEqual(lines[:1], [expected])
                self.assertEqual(request_paths(), paths)
                stored = self.stored()
                if after == "absent":
                    self.assertIsNone(stored)
                elif after == "unchanged":
                    self.assertEqual(stored, before)
                else:
                    record = json.loads(stored)
                    self.assertEqual(record["user_id"], "user-1")
                    self.assertTrue(record["refresh_token"].startswith("refresh-"), record)
                if name == "lock_held_elsewhere":
                    # The shell waited its 3 s for the lock and left another's lock alone.
                    self.assertGreaterEqual(time.monotonic() - began, 3.0)
                    self.assertGreaterEqual(waited, 2.0)
                    self.assertTrue(os.path.exists(lock))
                    os.remove(lock)
                else:
                    self.assertFalse(os.path.exists(self.path("device.lock")), "lock left behind")

    def test_switched_off_touches_neither_vault_folder_nor_server(self):
        self.store()
        for value in ["0", " 0 "]:
            with self.subTest(repr(value)):
                e2e.reset()
                folder = self.path("never-made")
                start = panel_page("off=1")
                with self.shell([start], PELUN_SHARED_SIGNIN=value,
                                PELUN_SIGNIN_DIR=folder) as program:
                    wait_for_storage(start, program=program)
                    self.assertFalse(watcher_running(program.pid))
                    lines = log_lines(program)
                self.assertEqual(lines, ["start: off"])
                self.assertEqual(api_requests(), [])
                self.assertEqual(self.stored(), VALID)
                self.assertFalse(os.path.exists(folder))

    def test_switched_on_starts_the_watcher(self):
        for value in ["", "false", "00"]:
            with self.subTest(repr(value)):
                e2e.reset()
                start = panel_page("on=1")
                with self.shell([start], PELUN_SHARED_SIGNIN=value) as program:
                    wait_for_storage(start, program=program)
                    self.assertTrue(e2e.wait_until(lambda: watcher_running(program.pid),
                                                   timeout=5, what="the watcher thread"))
                    self.assertEqual(log_lines(program), [own_sign_in("no-record")])


if __name__ == "__main__":
    unittest.main()

"""The two sign-in switches of the real program: one line on the right stream, the exit status,
and their effects on the vault item, the shared folder and the platform server. No display is
given to any of these runs: a switch must end the program before any toolkit starts."""

import os
import shutil
import subprocess
import tempfile
import time
import unittest

import pelun_e2e as e2e

ATTRS = ["service", "ir.pelun.desktop.signin", "username", "shared", "target", "default"]
VALID = '{"v":1,"user_id":"user-1","refresh_token":"stored-refresh-0001","updated_at":5}'

SIGNED_IN = "shared sign-in: signed in\n"
SIGNED_OUT = "shared sign-in: signed out\n"
REMOVED = "shared sign-in: signed out (record removed)\n"
NO_RECORD = "shared sign-in: signed out (no record)\n"


def home_hash(home):
    h = 0x84222325
    for b in home.encode():
        h = ((h ^ b) * 0x1b3) & 0xFFFFFFFF
    return "%08x" % h


class SigninSwitches(unittest.TestCase):
    def setUp(self):
        e2e.require_test_env(self)
        self.binary = e2e.shell_binary()
        e2e.reset()
        e2e.secret_tool("clear", *ATTRS)
        self.folder = tempfile.mkdtemp(prefix="signin-switch-")

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)
        e2e.secret_tool("clear", *ATTRS)

    def run_switch(self, *args, env=None, timeout=20):
        full = {"PELUN_SIGNIN_DIR": self.folder, "DISPLAY": None, "WAYLAND_DISPLAY": None}
        full.update(env or {})
        start = time.monotonic()
        p = e2e.run_program([self.binary] + list(args), env=full, timeout=timeout)
        return p, time.monotonic() - start

    def store(self, text):
        done = e2e.secret_tool("store", "--label=record", *ATTRS, stdin=text)
        self.assertEqual(done.returncode, 0, done.stderr)

    def stored(self):
        found = e2e.secret_tool("lookup", *ATTRS)
        return found.stdout if found.returncode == 0 else None

    def marker(self, folder=None):
        path = os.path.join(folder or self.folder, "signed-out-at")
        if not os.path.exists(path):
            return None
        with open(path) as f:
            return f.read()

    def assertLine(self, p, stdout, stderr="", status=0):
        self.assertEqual((p.stdout, p.stderr, p.returncode), (stdout, stderr, status))

    # --- state ---------------------------------------------------------------------------

    def test_state_rows(self):
        for name, text, line in [("valid_record", VALID, SIGNED_IN),
                                 ("no_item", None, SIGNED_OUT),
                                 ("invalid_text", '{"v":1,"user_id":"u","refresh_token":"short"}', SIGNED_OUT),
                                 ("not_json", "hello", SIGNED_OUT)]:
            with self.subTest(name):
                e2e.secret_tool("clear", *ATTRS)
                if text is not None:
                    self.store(text)
                p, _ = self.run_switch("--pelun-signin-state")
                self.assertLine(p, line)
                self.assertEqual(self.stored(), text)
        self.assertEqual(e2e.requests(), [], "the state switch talks to no server")
        self.assertFalse(os.path.exists(os.path.join(self.folder, "device.lock")))

    def test_state_without_a_secret_service(self):
        self.store(VALID)
        with e2e.bus_without_secrets() as no_provider:
            p, took = self.run_switch("--pelun-signin-state", env=no_provider)
        self.assertLine(p, SIGNED_OUT)
        self.assertLess(took, 5)
        p, took = self.run_switch("--pelun-signin-state", env=e2e.no_session_bus())
        self.assertLine(p, SIGNED_OUT)
        self.assertLess(took, 5)

    # --- sign-out ------------------------------------------------------------------------

    def test_sign_out_twice(self):
        self.store(VALID)
        before = int(time.time() * 1000)
        p, _ = self.run_switch("--pelun-signout")
        self.assertLine(p, REMOVED)
        self.assertIsNone(self.stored())
        first = self.marker()
        self.assertRegex(first, r"^[0-9]+\n$")
        self.assertGreaterEqual(int(first), before)
        logouts = e2e.requests(path="/api/auth/logout", method="POST")
        self.assertEqual(len(logouts), 1)
        self.assertEqual(logouts[0]["body"], '{"everywhere":true,"refreshToken":"stored-refresh-0001"}')
        self.assertEqual(logouts[0]["headers"].get("user-agent"), "PelunDesktop-Signin/0.1.0")

        p, _ = self.run_switch("--pelun-signout")
        self.assertLine(p, NO_RECORD)
        self.assertGreater(int(self.marker()), int(first))
        self.assertEqual(len(e2e.requests(path="/api/auth/logout")), 1, "no record, no logout")

    def test_sign_out_with_no_item_still_moves_the_marker_past_a_future_one(self):
        with open(os.path.join(self.folder, "signed-out-at"), "w") as f:
            f.write("9000000000000\n")
        p, _ = self.run_switch("--pelun-signout")
        self.assertLine(p, NO_RECORD)
        self.assertEqual(self.marker(), "9000000000001\n")

    def test_sign_out_of_an_invalid_item(self):
        self.store('{"v":2,"user_id":"u","refresh_token":"stored-refresh-0001"}')
        p, _ = self.run_switch("--pelun-signout")
        self.assertLine(p, NO_RECORD)
        self.assertIsNone(self.stored())
        self.assertEqual(e2e.requests(path="/api/auth/logout"), [])

    def test_sign_out_with_an_unreachable_server(self):
        self.store(VALID)
        e2e.add_fault("/api/auth/logout", "reset")
        p, _ = self.run_switch("--pelun-signout")
        self.assertLine(p, REMOVED)
        self.assertIsNone(self.stored())
        self.assertIsNotNone(self.marker())

    def test_sign_out_while_another_shell_holds_the_lock(self):
        self.store(VALID)
        with open(os.path.join(self.folder, "device.lock"), "w") as f:
            f.write("4242\n")
        p, took = self.run_switch("--pelun-signout")
        self.assertLine(p, "", "shared sign-in: sign-out failed (busy)\n", 2)
        self.assertGreaterEqual(took, 3.0)
        self.assertLess(took, 4.0)
        self.assertEqual(self.stored(), VALID)
        self.assertIsNone(self.marker())

    def test_sign_out_without_a_secret_service(self):
        with e2e.bus_without_secrets() as no_provider:
            p, _ = self.run_switch("--pelun-signout", env=no_provider)
        self.assertLine(p, "", "shared sign-in: sign-out failed (no-vault)\n", 2)
        self.assertIsNone(self.marker())
        self.assertFalse(os.path.exists(os.path.join(self.folder, "device.lock")))

    def test_default_shared_folder(self):
        folder = os.path.join(os.environ["XDG_RUNTIME_DIR"], "pelun-signin-" + home_hash(os.environ["HOME"]))
        p, _ = self.run_switch("--pelun-signout", env={"PELUN_SIGNIN_DIR": None})
        self.assertLine(p, NO_RECORD)
        self.assertIsNotNone(self.marker(folder))
        self.assertEqual(os.stat(folder).st_mode & 0o7777, 0o700)

    # --- the switch scan -----------------------------------------------------------------

    def test_both_switches_report_the_state_only(self):
        self.store(VALID)
        for args in (["--pelun-signout", "--pelun-signin-state"],
                     ["--pelun-signin-state", "--pelun-signout"]):
            with self.subTest(args):
                p, _ = self.run_switch(*args)
                self.assertLine(p, SIGNED_IN)
        self.assertEqual(self.stored(), VALID)
        self.assertIsNone(self.marker())
        self.assertEqual(e2e.requests(path="/api/auth/logout"), [])

    def test_switch_beside_a_start_address_and_with_shared_signin_off(self):
        self.store(VALID)
        p, _ = self.run_switch("https://web.pelun.io/app/email?x=1", "--pelun-signin-state",
                               env={"PELUN_SHARED_SIGNIN": "0"})
        self.assertLine(p, SIGNED_IN)
        p, _ = self.run_switch("--pelun-signout", "https://web.pelun.io/app/email",
                               env={"PELUN_SHARED_SIGNIN": "0"})
        self.assertLine(p, REMOVED)

    def test_program_name_counts_as_a_position(self):
        env = dict(os.environ, PELUN_SIGNIN_DIR=self.folder)
        env.pop("DISPLAY", None)
        done = subprocess.run(["--pelun-signout"], executable=self.binary, env=env,
                              capture_output=True, text=True, timeout=20)
        self.assertEqual((done.stdout, done.stderr, done.returncode), (NO_RECORD, "", 0))
        self.assertIsNotNone(self.marker())

    def test_line_that_cannot_be_written_fails_the_run(self):
        env = dict(os.environ, PELUN_SIGNIN_DIR=self.folder)
        env.pop("DISPLAY", None)
        for switch in ("--pelun-signin-state", "--pelun-signout"):
            with self.subTest(switch), open("/dev/full", "w") as full:
                done = subprocess.run([self.binary, switch], env=env, stdout=full,
                                      stderr=subprocess.PIPE, timeout=20)
                self.assertEqual(done.returncode, 1)


if __name__ == "__main__":
    unittest.main()

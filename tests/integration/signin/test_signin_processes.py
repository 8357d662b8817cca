"""Shared sign-in across processes: the device lock between real processes, an exchange whose
name lookup never ends, the vault when no Secret Service answers, and the shared sign-out with
the vault, the marker and the server.

Runs inside scripts/test-env; drives the small signin_probe program ($SIGNIN_PROBE)."""

import contextlib
import json
import os
import shutil
import socket
import subprocess
import tempfile
import time
import unittest

import pelun_e2e as e2e

PROBE = os.environ.get("SIGNIN_PROBE", "")
ATTRS = ["service", "ir.pelun.desktop.signin", "username", "shared", "target", "default"]
VALID = '{"v":1,"user_id":"user-1","refresh_token":"stored-refresh-0001","updated_at":5}'


def probe(*args, env=None, timeout=30):
    start = time.monotonic()
    full_env = dict(os.environ)
    for key, value in (env or {}).items():
        if value is None:
            full_env.pop(key, None)
        else:
            full_env[key] = value
    done = subprocess.run([PROBE] + list(args), env=full_env, capture_output=True, text=True,
                          timeout=timeout)
    return done.stdout.strip(), done.returncode, time.monotonic() - start


@contextlib.contextmanager
def silent_name_server(test):
    """A resolver configuration naming a server on this namespace's loopback that takes every
    query and never answers; yields the file's path."""
    sockets = []
    try:
        for kind in (socket.SOCK_DGRAM, socket.SOCK_STREAM):
            s = socket.socket(socket.AF_INET, kind)
            sockets.append(s)
            s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            s.bind(("127.0.0.1", 53))
            if kind == socket.SOCK_STREAM:
                s.listen(8)
    except OSError as e:
        for s in sockets:
            s.close()
        test.skipTest("no name server port here: %s" % e)
    folder = tempfile.mkdtemp(prefix="signin-dns-")
    conf = os.path.join(folder, "resolv.conf")
    with open(conf, "w") as f:
        f.write("nameserver 127.0.0.1\n")
    try:
        yield conf
    finally:
        for s in sockets:
            s.close()
        shutil.rmtree(folder, ignore_errors=True)


def set_age(path, seconds):
    t = time.time() - seconds
    os.utime(path, (t, t), follow_symlinks=False)


class SigninProcesses(unittest.TestCase):
    def setUp(self):
        e2e.require_test_env(self)
        if not PROBE:
            self.skipTest("SIGNIN_PROBE is not set")
        e2e.reset()
        e2e.secret_tool("clear", *ATTRS)
        self.folder = tempfile.mkdtemp(prefix="signin-shared-")

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)
        e2e.secret_tool("clear", *ATTRS)

    def marker(self):
        path = os.path.join(self.folder, "signed-out-at")
        if not os.path.exists(path):
            return None
        with open(path) as f:
            return f.read()

    def stored_text(self):
        found = e2e.secret_tool("lookup", *ATTRS)
        return found.stdout if found.returncode == 0 else None

    # --- device lock ---------------------------------------------------------------------

    def test_eight_processes_take_turns(self):
        counter = os.path.join(self.folder, "counter")
        with open(counter, "w") as f:
            f.write("0\n")
        procs = [subprocess.Popen([PROBE, "lock-count", self.folder, counter, "50"],
                                  stderr=subprocess.PIPE, text=True) for _ in range(8)]
        for p in procs:
            _, err = p.communicate(timeout=120)
            self.assertEqual(p.returncode, 0, err)
        with open(counter) as f:
            self.assertEqual(f.read().strip(), "400")
        self.assertFalse(os.path.exists(os.path.join(self.folder, "device.lock")))

    def test_lock_file_age_decides(self):
        lock = os.path.join(self.folder, "device.lock")
        # A lock turns stale once it is more than 20 s old, also while a caller waits for
        # it: one of 19 s is waited for and broken a second later; one of 15 s outlasts the
        # 3 s wait.
        for name, age, expected, low, high in [
                ("older_than_20_s", 21, "held", 0.0, 0.5),
                ("19_s_old_waited_for_until_stale", 19, "held", 0.9, 1.3),
                ("15_s_old_outlasts_the_wait", 15, "timeout", 3.0, 3.3)]:
            with self.subTest(name):
                with open(lock, "w") as f:
                    f.write("4242\n")
                set_age(lock, age)
                out, _, took = probe("lock-once", self.folder)
                self.assertEqual(out, expected)
                self.assertGreaterEqual(took, low)
                self.assertLess(took, high)
                if os.path.exists(lock):
                    os.unlink(lock)

    # --- exchanges ------------------------------------------------------------------------

    def test_name_lookup_that_never_ends_is_cut_at_the_connect_limit(self):
        # The probe runs in a mount namespace of its own where /etc/resolv.conf names the
        # silent server; "unknown-host.test" is in no hosts file, so only that server is asked.
        with silent_name_server(self) as conf:
            script = 'mount --bind "$0" /etc/resolv.conf || exit 97; exec "$1" refresh "$2"'
            start = time.monotonic()
            done = subprocess.run(["unshare", "--mount", "sh", "-c", script, conf, PROBE,
                                   "https://unknown-host.test"],
                                  capture_output=True, text=True, timeout=30)
            took = time.monotonic() - start
        if done.returncode == 97 or (done.returncode != 0 and done.stderr.startswith("unshare")):
            self.skipTest("cannot give the probe a resolver file of its own: "
                          + done.stderr.strip())
        self.assertEqual(done.stdout.strip(), "unavailable", done.stderr)
        self.assertGreaterEqual(took, 3.9)
        self.assertLess(took, 4.6)

    # --- vault without a Secret Service --------------------------------------------------

    def test_vault_failure_without_provider_or_bus(self):
        with e2e.bus_without_secrets() as no_provider:
            out, _, took = probe("load", env=no_provider)
            self.assertEqual(out, "failure")
            self.assertLess(took, 5)
        out, _, took = probe("load", env=e2e.no_session_bus())
        self.assertEqual(out, "failure")
        self.assertLess(took, 5)

    # --- shared sign-out ------------------------------------------------------------------

    def logouts(self):
        return e2e.requests(path="/api/auth/logout", method="POST")

    def test_sign_out_with_no_item(self):
        before = int(time.time() * 1000)
        out, _, _ = probe("sign-out", self.folder)
        self.assertEqual(out, "no record")
        self.assertEqual(self.logouts(), [])
        value = self.marker()
        self.assertRegex(value, r"^[0-9]+\n$")
        self.assertGreaterEqual(int(value), before)
        self.assertEqual(os.stat(self.folder).st_mode & 0o7777, 0o700)
        self.assertFalse(os.path.exists(os.path.join(self.folder, "device.lock")))

    def test_sign_out_removes_an_invalid_item_without_logout(self):
        e2e.secret_tool("store", "--label=bad", *ATTRS, stdin='{"v":2}')
        out, _, _ = probe("sign-out", self.folder)
        self.assertEqual(out, "no record")
        self.assertIsNone(self.stored_text())
        self.assertEqual(self.logouts(), [])

    def test_sign_out_of_a_valid_record_revokes_it(self):
        e2e.secret_tool("store", "--label=rec", *ATTRS, stdin=VALID)
        out, _, _ = probe("sign-out", self.folder)
        self.assertEqual(out, "removed")
        self.assertIsNone(self.stored_text())
        sent = self.logouts()
        self.assertEqual(len(sent), 1)
        self.assertEqual(sent[0]["body"], '{"everywhere":true,"refreshToken":"stored-refresh-0001"}')
        self.assertIsNotNone(self.marker())

    def test_sign_out_goes_on_when_the_server_is_unreachable(self):
        e2e.secret_tool("store", "--label=rec", *ATTRS, stdin=VALID)
        e2e.add_fault("/api/auth/logout", "reset")
        out, _, _ = probe("sign-out", self.folder)
        self.assertEqual(out, "removed")
        self.assertIsNone(self.stored_text())
        self.assertIsNotNone(self.marker())

    def test_marker_always_moves_forward(self):
        with open(os.path.join(self.folder, "signed-out-at"), "w") as f:
            f.write("9000000000000\n")
        probe("sign-out", self.folder)
        self.assertEqual(self.marker(), "9000000000001\n")
        probe("sign-out", self.folder)
        self.assertEqual(self.marker(), "9000000000002\n")

    def test_sign_out_while_another_shell_holds_the_lock(self):
        e2e.secret_tool("store", "--label=rec", *ATTRS, stdin=VALID)
        with open(os.path.join(self.folder, "signed-out-at"), "w") as f:
            f.write("77\n")
        with open(os.path.join(self.folder, "device.lock"), "w") as f:
            f.write("4242\n")
        out, _, took = probe("sign-out", self.folder)
        self.assertEqual(out, "busy")
        self.assertGreaterEqual(took, 3.0)
        self.assertLess(took, 3.5)
        self.assertEqual(self.stored_text(), VALID)
        self.assertEqual(self.marker(), "77\n")
        self.assertTrue(os.path.exists(os.path.join(self.folder, "device.lock")))

    def test_sign_out_without_a_vault(self):
        with open(os.path.join(self.folder, "signed-out-at"), "w") as f:
            f.write("77\n")
        with e2e.bus_without_secrets() as no_provider:
            out, _, _ = probe("sign-out", self.folder, env=no_provider)
        self.assertEqual(out, "no-vault")
        self.assertEqual(self.marker(), "77\n")
        self.assertFalse(os.path.exists(os.path.join(self.folder, "device.lock")))

    def test_planted_folder_is_refused(self):
        target = tempfile.mkdtemp(prefix="signin-target-")
        link = os.path.join(self.folder, "link")
        os.symlink(target, link)
        out, _, took = probe("sign-out", link)
        self.assertEqual(out, "busy")
        self.assertLess(took, 1)
        self.assertEqual(os.listdir(target), [])
        shutil.rmtree(target)

        foreign = os.path.join(self.folder, "foreign")
        os.mkdir(foreign)
        os.chown(foreign, 4242, 4242)
        out, _, _ = probe("lock-once", foreign)
        self.assertEqual(out, "failed")
        self.assertEqual(os.listdir(foreign), [])


if __name__ == "__main__":
    unittest.main()

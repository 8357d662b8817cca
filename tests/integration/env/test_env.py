"""The hermetic test environment does what the other tests rely on."""

import http.client
import json
import os
import socket
import ssl
import subprocess
import time
import unittest

import pelun_e2e as e2e

HOSTS = ["web.pelun.io", "pelun.app", "pelun.io", "sub.pelun.io", "a.b.pelun.io", "www.pelun.app",
         "notpelun.io", "foreign.test", "localhost"]


def run(*argv, timeout=20, **kw):
    return subprocess.run(list(argv), capture_output=True, text=True, timeout=timeout, **kw)


def connect(host="web.pelun.io", timeout=10):
    ctx = ssl.create_default_context()  # the system bundle, which must hold the test CA
    conn = http.client.HTTPSConnection(host, 443, timeout=timeout, context=ctx)
    return conn


class NamesAndTls(unittest.TestCase):
    def setUp(self):
        e2e.require_test_env()

    def test_every_test_host_resolves_to_loopback_through_glibc_and_glib(self):
        for host in HOSTS:
            with self.subTest(host=host):
                out = run("getent", "ahostsv4", host).stdout.split()
                self.assertEqual(out[:1], ["127.0.0.1"])
        # GLib asks glibc with AI_ADDRCONFIG: with only 127.0.0.1 configured, an IPv4-only
        # lookup gets nothing (and WebKit fails to load any test page).
        for host in HOSTS:
            with self.subTest(host=host, via="getaddrinfo"):
                found = socket.getaddrinfo(host, 443, socket.AF_INET, socket.SOCK_STREAM, 0, socket.AI_ADDRCONFIG)
                self.assertEqual({a[4][0] for a in found}, {"127.0.0.1"})
        res = run(os.environ["PELUN_ENV_RESOLVE"], *HOSTS)
        self.assertEqual(res.returncode, 0, res.stderr)
        answers = {line.split()[0]: line.split()[1] for line in res.stdout.splitlines() if "." in line.split()[1]}
        self.assertEqual(answers, {host: "127.0.0.1" for host in HOSTS})

    def test_tls_verifies_with_the_system_bundle_for_every_host(self):
        for host in HOSTS:
            with self.subTest(host=host):
                res = run("curl", "-sS", "-o", "/dev/null", "-w", "%{http_code}", "https://%s/" % host)
                self.assertEqual((res.returncode, res.stdout), (0, "200"), res.stderr)
        res = run("curl", "-sS", "-o", "/dev/null", "-w", "%{http_code}", "http://web.pelun.io/")
        self.assertEqual((res.returncode, res.stdout), (0, "200"), res.stderr)

    def test_nothing_outside_loopback_and_a_refused_port(self):
        res = run("curl", "-sS", "https://%s:%d/" % e2e.REFUSED_ADDRESS)
        self.assertEqual(res.returncode, 7, res.stderr)  # could not connect
        res = run("curl", "-sS", "--max-time", "5", "https://example.org/")
        self.assertNotEqual(res.returncode, 0)


class KeyringBusAndDisplay(unittest.TestCase):
    def setUp(self):
        e2e.require_test_env()

    def test_a_secret_is_stored_and_read_without_a_prompt(self):
        self.assertIn("DBUS_SESSION_BUS_ADDRESS", os.environ)
        stored = e2e.secret_tool("store", "--label=env test", "pelun-env", "t1", stdin="s3cret\u00e9")
        self.assertEqual(stored.returncode, 0, stored.stderr)
        try:
            self.assertEqual(e2e.secret_tool("lookup", "pelun-env", "t1").stdout, "s3cret\u00e9")
        finally:
            e2e.secret_tool("clear", "pelun-env", "t1")
        self.assertEqual(e2e.secret_tool("lookup", "pelun-env", "t1").returncode, 1)

    def test_no_secret_service_and_no_bus_fail_quickly(self):
        with e2e.bus_without_secrets() as bus_env:
            started = time.monotonic()
            p = e2e.run_program(["secret-tool", "lookup", "pelun-env", "t1"], env=bus_env, timeout=10)
            self.assertEqual(p.returncode, 1)
            self.assertIn("org.freedesktop.secrets", p.stderr)
        p = e2e.run_program(["secret-tool", "lookup", "pelun-env", "t1"], env=e2e.no_session_bus(), timeout=10)
        self.assertEqual(p.returncode, 1)
        self.assertLess(time.monotonic() - started, 5)

    def test_display_answers(self):
        self.assertTrue(os.environ.get("DISPLAY"))
        self.assertEqual(run("xdpyinfo").returncode, 0)


class FakeServer(unittest.TestCase):
    def setUp(self):
        e2e.require_test_env()
        e2e.reset()

    def test_static_pages_and_records(self):
        srv = e2e.server()
        cases = [
            ("/", 200, "text/html; charset=utf-8"),
            ("/lib/report.js", 200, "text/javascript; charset=utf-8"),
            ("/__harness/probe", 200, "text/html; charset=utf-8"),       # P.html
            ("/__harness/probe.html?x=1", 200, "text/html; charset=utf-8"),
            ("/lib/../../server/fake_platform.py", 404, None),            # stays in the pages folder
            ("/no/such/page", 404, None),
        ]
        for path, status, ctype in cases:
            with self.subTest(path=path):
                got, headers, _ = srv.call("GET", path)
                self.assertEqual(got, status)
                if ctype:
                    self.assertEqual(headers["Content-Type"], ctype)
        srv.call("POST", "/api/echo?a=1&a=2&b=", body=b"\xff\x00", headers={"X-Probe": "1"})
        rec = e2e.requests(path="/api/echo")[0]
        self.assertEqual((rec["method"], rec["host"], rec["query"], rec["raw_query"]), ("POST", "web.pelun.io", {"a": "1", "b": ""}, "a=1&a=2&b="))
        self.assertEqual((rec["body"], rec["body_encoding"]), ("/wA=", "base64"))
        self.assertEqual(rec["headers"]["x-probe"], "1")
        self.assertEqual(e2e.requests(path="/__test/.*"), [])

    def test_reports_with_cors(self):
        conn = connect("sub.pelun.io")
        self.addCleanup(conn.close)
        conn.request("OPTIONS", "/__report", headers={"Origin": "https://foreign.test",
                                                      "Access-Control-Request-Method": "POST",
                                                      "Access-Control-Request-Headers": "content-type"})
        resp = conn.getresponse()
        resp.read()
        self.assertEqual(resp.status, 204)
        self.assertEqual(resp.getheader("Access-Control-Allow-Origin"), "*")
        self.assertIn("content-type", resp.getheader("Access-Control-Allow-Headers"))
        conn.request("POST", "/__report", body=json.dumps({"k": [1]}), headers={"Content-Type": "application/json"})
        resp = conn.getresponse()
        resp.read()
        self.assertEqual(resp.getheader("Access-Control-Allow-Origin"), "*")
        rep = e2e.wait_for_report(lambda b: b["k"] == [1], timeout=5)
        self.assertEqual(rep["host"], "sub.pelun.io")

    def test_status_and_raw_body_faults(self):
        e2e.add_fault("/api/a", "status", status=429, body="slow", headers={"Retry-After": "3"}, times=1)
        e2e.add_fault("/api/b", "raw_body", status=200, body="[1, 2", method="POST")
        srv = e2e.server()
        self.assertEqual(srv.call("GET", "/api/a")[::2], (429, b"slow"))
        self.assertEqual(srv.call("GET", "/api/a")[0], 404)  # times=1 is used up
        status, headers, body = srv.call("POST", "/api/b", body="{}")
        self.assertEqual((status, headers["Content-Type"], body), (200, "application/json", b"[1, 2"))
        self.assertEqual(srv.call("GET", "/api/b")[0], 404)  # other method
        self.assertEqual([f["hits"] for f in srv.faults()], [1, 1])

    def test_head_delay_then_the_normal_reply(self):
        e2e.add_fault("/", "head_delay", seconds=1.5)
        conn = connect()
        self.addCleanup(conn.close)
        started = time.monotonic()
        conn.request("GET", "/")
        resp = conn.getresponse()
        waited = time.monotonic() - started
        self.assertEqual(resp.status, 200)
        self.assertIn(b"<html", resp.read())
        self.assertGreaterEqual(waited, 1.4)

    def test_stall_body_sends_half_then_closes(self):
        e2e.add_fault("/api/s", "stall_body", seconds=1, status=200, body={"ticket": "x" * 40})
        conn = connect()
        self.addCleanup(conn.close)
        conn.request("GET", "/api/s")
        resp = conn.getresponse()
        self.assertEqual(resp.status, 200)
        started = time.monotonic()
        with self.assertRaises(http.client.IncompleteRead) as caught:
            resp.read()
        self.assertGreaterEqual(time.monotonic() - started, 0.9)
        self.assertEqual(len(caught.exception.partial), int(resp.getheader("Content-Length")) // 2)

    def test_reset_closes_with_rst_over_tls_and_plain(self):
        e2e.add_fault("/api/r", "reset")
        for conn in (connect(), http.client.HTTPConnection("web.pelun.io", 80, timeout=10)):
            with self.subTest(conn=type(conn).__name__):
                conn.request("GET", "/api/r")
                with self.assertRaises(ConnectionResetError):
                    conn.getresponse()
        self.assertEqual(len(e2e.requests(path="/api/r")), 2)  # recorded before the reset

    def test_a_bad_fault_is_refused(self):
        status, _, body = e2e.server().call("POST", "/__test/faults", body={"path": "(", "action": "reset"})
        self.assertEqual(status, 400)
        status, _, _ = e2e.server().call("POST", "/__test/faults", body={"path": "/", "action": "explode"})
        self.assertEqual(status, 400)


class Programs(unittest.TestCase):
    def setUp(self):
        e2e.require_test_env()

    def test_recorders_come_first_on_path(self):
        p = e2e.run_program(["pkexec", "/usr/bin/true", "a b"], env={"PELUN_RECORDER_STATUS_PKEXEC": "126"})
        self.assertEqual(p.returncode, 126)
        self.assertEqual([(c["name"], c["argv"]) for c in p.recorded()], [("pkexec", ["/usr/bin/true", "a b"])])

    def test_stop_ends_the_whole_tree_even_a_daemonised_child(self):
        # One child leaves the session and is orphaned at once; the shell ignores SIGTERM.
        p = e2e.start_program(["sh", "-c", "(setsid sleep 301 &); sleep 302 & trap '' TERM; sleep 303"])
        e2e.wait_until(lambda: len(e2e.program_processes(p)) >= 4, 5, what="the sleeps")
        tree = e2e.program_processes(p)
        self.assertEqual(p.stop(grace=0.5), -9)
        for pid in tree:
            self.assertFalse(os.path.exists("/proc/%d" % pid), "process %d survived" % pid)


if __name__ == "__main__":
    unittest.main()

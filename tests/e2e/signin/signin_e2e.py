"""What the sign-in tests of the real shell share: the vault item, a shared folder of the test's
own, the shell's sign-in log lines and the pages that report the origin's storage."""

import contextlib
import json
import os
import shutil
import tempfile
import time
import urllib.parse

import pelun_e2e as e2e

ATTRS = ["service", "ir.pelun.desktop.signin", "username", "shared", "target", "default"]
STORED_TOKEN = "stored-refresh-0001"
VALID = '{"v":1,"user_id":"user-1","refresh_token":"%s","updated_at":5}' % STORED_TOKEN
PANEL = "https://web.pelun.io/app/email?standalone=1&sv=1.0.0.15"
PREFIX = "[pelun-signin] "

CLEAN_LOCALE = {"LANGUAGE": None, "LC_ALL": None, "LC_MESSAGES": None, "LANG": None}


def panel_page(query="keep=1", host="web.pelun.io", **params):
    """A page that reports its storage and makes the probe's calls (params: calls=[[c, a]..],
    go=URL; values other than text are JSON)."""
    address = "https://%s/signin/panel.html" % host + ("?" + query if query else "")
    if params:
        encoded = urllib.parse.urlencode(
            {k: v if isinstance(v, str) else json.dumps(v) for k, v in params.items()},
            quote_via=urllib.parse.quote)
        address += ("&" if "?" in address else "?") + encoded
    return address


def outcome(result):
    return ("ok", result["value"]) if result["ok"] else ("error", result["error"])


def call_outcomes(host="web.pelun.io", href=None, program=None, timeout=30.0):
    """The outcomes of the first calls report from host (or from the page at href), in the
    order of the calls."""
    body = e2e.wait_for_report(
        lambda b: b["test"] == "calls" and b["host"] == host and href in (None, b["href"]),
        program=program, timeout=timeout)["body"]
    return [outcome(r) for r in body["results"]]


class SigninCase:
    """Per-test state: a fresh shared folder, an empty vault item, a reset server."""

    def setUp(self):
        e2e.require_test_env(self)
        e2e.reset()
        e2e.secret_tool("clear", *ATTRS)
        self.folder = tempfile.mkdtemp(prefix="signin-e2e-")

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)
        e2e.secret_tool("clear", *ATTRS)

    # --- vault and folder ------------------------------------------------------------------

    def store(self, text=VALID):
        done = e2e.secret_tool("store", "--label=record", *ATTRS, stdin=text)
        self.assertEqual(done.returncode, 0, done.stderr)

    def stored(self):
        found = e2e.secret_tool("lookup", *ATTRS)
        return found.stdout if found.returncode == 0 else None

    def path(self, name):
        return os.path.join(self.folder, name)

    def marker(self):
        with contextlib.suppress(FileNotFoundError):
            with open(self.path("signed-out-at")) as f:
                return f.read()
        return None

    def write_marker(self, value):
        with open(self.path("signed-out-at"), "w") as f:
            f.write("%d\n" % value)

    def hold_lock(self, age=0.0):
        """A device.lock as another shell leaves it, `age` seconds old."""
        path = self.path("device.lock")
        with open(path, "w") as f:
            f.write("1\n")
        stamp = time.time() - age
        os.utime(path, (stamp, stamp))
        return path

    # --- the shell ---------------------------------------------------------------------------

    def env(self, **extra):
        env = dict(CLEAN_LOCALE, PELUN_SIGNIN_DIR=self.folder, PELUN_SHARED_SIGNIN=None)
        env.update(extra)
        return env

    def shell(self, args=(), **env):
        return e2e.start_shell(list(args), env=self.env(**env))

    def sign_out_beside(self):
        """The sign-out switch of another process of the program, on the same shared folder."""
        p = e2e.run_program([e2e.shell_binary(), "--pelun-signout"],
                            env=self.env(DISPLAY=None), timeout=20)
        self.assertEqual(p.returncode, 0, p.stderr)
        return p


def log_lines(program):
    """The shell's sign-in log lines so far, without their prefix."""
    return [line[len(PREFIX):] for line in program.stderr.splitlines() if line.startswith(PREFIX)]


def wait_for_log(program, line, count=1, timeout=15.0):
    """Waits until `line` was logged `count` times; gives the time it took."""
    start = time.monotonic()
    e2e.wait_until(lambda: log_lines(program).count(line) >= count, timeout=timeout,
                   what="%d x log line %r" % (count, line))
    return time.monotonic() - start


def api_requests():
    return e2e.requests(path="/api/.*")


def storage_reports(href=None):
    """The storage reports so far (of pages at href, when given), oldest first."""
    bodies = [r["body"] for r in e2e.reports() if isinstance(r.get("body"), dict)]
    return [b for b in bodies
            if b.get("test") == "storage" and (href is None or b.get("href") == href)]


def wait_for_storage(href, count=1, program=None, timeout=20.0):
    """The count-th storage report of the page at href."""
    e2e.wait_until(lambda: len(storage_reports(href)) >= count, timeout=timeout,
                   what="storage report %d of %s" % (count, href))
    return storage_reports(href)[count - 1]


def watcher_running(pid):
    """Whether the shell's sign-out watcher thread exists."""
    tasks = "/proc/%d/task" % pid
    for tid in os.listdir(tasks):
        try:
            with open(os.path.join(tasks, tid, "comm")) as f:
                if f.read().strip() == "pelun-signout":
                    return True
        except OSError:
            continue
    return False

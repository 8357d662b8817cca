"""Helpers for the integration and e2e tests: the fake platform server's control API, running
the shell binary (or any program) with recorders on PATH, and looking at its X windows.

Standard library only; meant for /usr/bin/python3 -m unittest scripts run inside
scripts/test-env. See README.md beside this file.
"""

import atexit
import contextlib
import ctypes
import json
import os
import re
import signal
import shutil
import ssl
import subprocess
import tempfile
import time
import unittest
import urllib.error
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
E2E_DIR = os.path.dirname(HERE)
REPO = os.path.dirname(os.path.dirname(E2E_DIR))
RECORDERS = os.environ.get("PELUN_RECORDERS") or os.path.join(E2E_DIR, "recorders")
REFUSED_ADDRESS = ("127.0.0.1", 9)  # nobody listens here: connections are refused
# An env for start_shell that removes the locale variables, so that the shell sees no language
# but what a test gives it.
NO_LOCALE = {"LANGUAGE": None, "LC_ALL": None, "LC_MESSAGES": None, "LANG": None}


def in_test_env():
    return os.environ.get("PELUN_TEST_ENV") == "1"


def require_test_env(test_case=None):
    """Skips (unittest) when not inside scripts/test-env."""
    if not in_test_env():
        raise unittest.SkipTest("needs the hermetic environment: run it through scripts/test-env")


def artifacts_dir():
    path = os.environ.get("PELUN_E2E_ARTIFACTS") or os.path.join(REPO, "build", "e2e-artifacts")
    os.makedirs(path, exist_ok=True)
    return path


def wait_until(fn, timeout=10.0, interval=0.05, what="condition"):
    """Calls fn until it returns something truthy and returns that; TimeoutError after timeout."""
    deadline = time.monotonic() + timeout
    while True:
        value = fn()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise TimeoutError("timed out after %.1f s waiting for %s" % (timeout, what))
        time.sleep(interval)


# --- Fake platform server ---------------------------------------------------------------------


class Server:
    """Client of the fake platform server's control API (tests/e2e/server/README.md)."""

    def __init__(self, base=None):
        self.base = (base or os.environ.get("PELUN_FAKE_SERVER") or "https://web.pelun.io").rstrip("/")
        ctx = ssl.create_default_context(cafile=os.environ.get("PELUN_TEST_CA"))
        # The system bundle is not needed: only the test CA signs the fake server.
        self._opener = urllib.request.build_opener(
            urllib.request.ProxyHandler({}), urllib.request.HTTPSHandler(context=ctx)
        )

    def url(self, path):
        return self.base + path

    def call(self, method, path, body=None, headers=None, timeout=10):
        """Plain request to the server: returns (status, headers dict, body bytes)."""
        data = None
        hdrs = dict(headers or {})
        if body is not None:
            if isinstance(body, (dict, list)):
                data = json.dumps(body).encode()
                hdrs.setdefault("Content-Type", "application/json")
            elif isinstance(body, str):
                data = body.encode()
            else:
                data = bytes(body)
        req = urllib.request.Request(self.url(path), data=data, method=method, headers=hdrs)
        try:
            with self._opener.open(req, timeout=timeout) as resp:
                return resp.status, dict(resp.headers.items()), resp.read()
        except urllib.error.HTTPError as e:
            return e.code, dict(e.headers.items()), e.read()

    def _json(self, method, path, body=None):
        status, _, data = self.call(method, path, body)
        if status >= 400:
            raise RuntimeError("%s %s: %d %s" % (method, path, status, data.decode("utf-8", "replace")))
        return json.loads(data)

    def reset(self):
        """Clears requests, reports and faults (and plug-in state)."""
        self._json("POST", "/__test/reset", {})

    def requests(self, path=None, method=None, host=None):
        """Recorded requests, oldest first; path is a whole-path regex filter."""
        out = self._json("GET", "/__test/requests")
        return [r for r in out if _match(r, path, method, host)]

    def reports(self, predicate=None):
        out = self._json("GET", "/__test/reports")
        return [r for r in out if predicate is None or predicate(r)]

    def add_fault(self, path, action, **members):
        """Adds a fault, e.g. add_fault("/api/x", "status", status=500, times=1). Returns its id."""
        spec = dict(members, path=path, action=action)
        return self._json("POST", "/__test/faults", spec)["id"]

    def faults(self):
        return self._json("GET", "/__test/faults")

    def wait_for_report(self, predicate=None, timeout=15.0, program=None):
        """The first report whose parsed body satisfies predicate(body) (any report if None).
        Returns the whole report entry; its "body" member is the page's object. With a
        program, fails at once (showing its stderr) when that program ends first."""

        def find():
            for r in self.reports():
                if predicate is None or _safe(predicate, r.get("body")):
                    return r
            if program is not None and program.proc.poll() is not None:
                raise AssertionError("%s ended (status %s) before the page reported; stderr:\n%s"
                                     % (program.argv[0], program.proc.returncode, program.stderr))
            return None

        return wait_until(find, timeout, 0.05, "a matching report from a test page")

    def wait_for_request(self, path=None, method=None, host=None, timeout=15.0):
        """The first recorded request matching the filters."""

        def find():
            found = self.requests(path, method, host)
            return found[0] if found else None

        return wait_until(find, timeout, 0.05, "a request to %s" % (path or "any path"))


def _match(entry, path, method, host):
    if path is not None and not re.fullmatch(path, entry["path"]):
        return False
    if method is not None and entry["method"] != method.upper():
        return False
    if host is not None and entry["host"] != host.lower():
        return False
    return True


def _safe(predicate, value):
    try:
        return predicate(value)
    except (KeyError, TypeError, IndexError, AttributeError):
        return False


_default_server = None


def server():
    global _default_server
    if _default_server is None:
        _default_server = Server()
    return _default_server


def reset():
    server().reset()


def requests(path=None, method=None, host=None):
    return server().requests(path, method, host)


def reports(predicate=None):
    return server().reports(predicate)


def add_fault(path, action, **members):
    return server().add_fault(path, action, **members)


def wait_for_report(predicate=None, timeout=15.0, program=None):
    return server().wait_for_report(predicate, timeout, program)


def wait_for_request(path=None, method=None, host=None, timeout=15.0):
    return server().wait_for_request(path, method, host, timeout)


# --- Programs -----------------------------------------------------------------------------------


def _become_subreaper():
    # Processes that our children leave behind (daemonised helpers, WebKit's auxiliary
    # processes whose parent died) are re-parented to this process instead of PID 1, so that
    # Program.stop() still finds and ends them.
    try:
        libc = ctypes.CDLL(None, use_errno=True)
        PR_SET_CHILD_SUBREAPER = 36
        libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
    except OSError:
        pass


_become_subreaper()


def shell_binary(binary=None):
    """Path of the shell under test: the argument, else $PELUN_EMAIL_BIN."""
    path = binary or os.environ.get("PELUN_EMAIL_BIN")
    if not path:
        raise unittest.SkipTest("PELUN_EMAIL_BIN is not set (ctest sets it to the built pelun-email)")
    if not os.access(path, os.X_OK):
        raise unittest.SkipTest("the shell binary %s is not built" % path)
    return path


def recorder_path(path=None):
    """PATH with the recorders folder first."""
    rest = path if path is not None else os.environ.get("PATH", "/usr/bin:/bin")
    return RECORDERS + os.pathsep + rest


def _children():
    """pid -> list of child pids, read from /proc."""
    kids = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % name, "rb") as f:
                stat = f.read()
        except OSError:
            continue
        # The command name may hold spaces and parentheses: fields follow the last ')'.
        fields = stat[stat.rfind(b")") + 2 :].split()
        kids.setdefault(int(fields[1]), []).append(int(name))
    return kids


def descendants(pid):
    """All living descendants of pid (children first)."""
    kids = _children()
    out, todo = [], [pid]
    while todo:
        for child in kids.get(todo.pop(), []):
            out.append(child)
            todo.append(child)
    return out


class Program:
    """A started program whose output is captured to files.

    Use start_program() or start_shell(); always stop() it (or use it as a context manager):
    that ends the program and every process it started."""

    def __init__(self, argv, env=None, cwd=None, recorders=True, stdin=None, keep_env=False):
        self.argv = [str(a) for a in argv]
        self.workdir = tempfile.mkdtemp(prefix="pelun-program-")
        self.stdout_path = os.path.join(self.workdir, "stdout")
        self.stderr_path = os.path.join(self.workdir, "stderr")
        self.recorder_log = os.path.join(self.workdir, "recorder.jsonl")
        full_env = dict(os.environ) if not keep_env else {}
        if recorders:
            full_env["PATH"] = recorder_path(full_env.get("PATH"))
            full_env["PELUN_RECORDER_LOG"] = self.recorder_log
        for key, value in (env or {}).items():
            if value is None:
                full_env.pop(key, None)
            else:
                full_env[key] = str(value)
        # Every process this program starts inherits the tag, so stop() finds it even after it
        # has left the process tree and the session.
        self.tag = "%d-%d-%d" % (os.getpid(), time.monotonic_ns(), id(self))
        full_env["PELUN_E2E_PROGRAM"] = self.tag
        self.env = full_env
        self._out = open(self.stdout_path, "wb")
        self._err = open(self.stderr_path, "wb")
        if isinstance(stdin, (str, bytes)):
            stdin_file = tempfile.TemporaryFile(dir=self.workdir)
            stdin_file.write(stdin.encode() if isinstance(stdin, str) else stdin)
            stdin_file.seek(0)
        else:
            stdin_file = subprocess.DEVNULL if stdin is None else stdin
        self.started = time.monotonic()
        self.proc = subprocess.Popen(
            self.argv, env=full_env, cwd=cwd, stdin=stdin_file, stdout=self._out, stderr=self._err,
            start_new_session=True,
        )
        self.pid = self.proc.pid
        self.returncode = None
        self._stopped = False
        _live_programs.add(self)

    # Output
    @property
    def stdout(self):
        with open(self.stdout_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    @property
    def stderr(self):
        with open(self.stderr_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def recorded(self, name=None):
        """The recorder calls this program made: [{"name", "argv", ...}, ...]."""
        if not os.path.exists(self.recorder_log):
            return []
        with open(self.recorder_log, encoding="utf-8") as f:
            calls = [json.loads(line) for line in f if line.strip()]
        return [c for c in calls if name is None or c["name"] == name]

    def wait_for_output(self, pattern, stream="stderr", timeout=15.0):
        """Waits until the stream's text matches pattern (regex); returns the match."""
        rx = re.compile(pattern)

        def find():
            m = rx.search(self.stdout if stream == "stdout" else self.stderr)
            if m is None and self.proc.poll() is not None:
                # The process has ended: no more output will come.
                m = rx.search(self.stdout if stream == "stdout" else self.stderr)
                if m is None:
                    raise AssertionError(
                        "%s ended (status %s) without printing /%s/ on %s; stderr:\n%s"
                        % (self.argv[0], self.proc.returncode, pattern, stream, self.stderr)
                    )
            return m

        return wait_until(find, timeout, 0.05, "/%s/ on %s" % (pattern, stream))

    def poll(self):
        self.returncode = self.proc.poll()
        return self.returncode

    def wait(self, timeout=30.0):
        """Waits for the program to exit and returns its status (negative: killed by signal)."""
        self.returncode = self.proc.wait(timeout)
        return self.returncode

    def alive(self):
        return self.proc.poll() is None

    def stop(self, grace=5.0):
        """Ends the program and all its descendants: SIGTERM, then SIGKILL after grace
        seconds. Returns the program's status."""
        tree = [p for p in program_processes(self) if p != self.pid]
        if self.proc.poll() is None:
            _signal(self.pid, signal.SIGTERM)
            with contextlib.suppress(ProcessLookupError, PermissionError):
                os.killpg(self.pid, signal.SIGTERM)
            try:
                self.proc.wait(grace)
            except subprocess.TimeoutExpired:
                pass
        tree += [p for p in program_processes(self) if p not in tree and p != self.pid]
        with contextlib.suppress(ProcessLookupError, PermissionError):
            os.killpg(self.pid, signal.SIGKILL)
        for pid in [self.pid] + tree:
            _signal(pid, signal.SIGKILL)
        # Orphans re-parented to us (we are a subreaper) are reaped here, one by one: a
        # waitpid(-1) could take the status of another Program's process.
        deadline = time.monotonic() + 2.0
        left = set(tree)
        while left and time.monotonic() < deadline:
            for pid in list(left):
                try:
                    done, _ = os.waitpid(pid, os.WNOHANG)
                except ChildProcessError:
                    done = pid if not os.path.exists("/proc/%d" % pid) else 0
                if done:
                    left.discard(pid)
            if left:
                time.sleep(0.02)
        self.returncode = self.proc.wait()
        self._out.close()
        self._err.close()
        _keep_shell_stderr(self)
        self._stopped = True
        _live_programs.discard(self)
        return self.returncode

    def cleanup(self):
        shutil.rmtree(self.workdir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


_live_programs = set()


def _keep_shell_stderr(program):
    """With $PELUN_E2E_STDERR_DIR set, a copy of the shell's standard error goes there, so that
    the whole run's output can be searched for secrets at its end."""
    folder = os.environ.get("PELUN_E2E_STDERR_DIR")
    if not folder or os.path.basename(program.argv[0]) != "pelun-email":
        return
    os.makedirs(folder, exist_ok=True)
    shutil.copyfile(program.stderr_path, os.path.join(folder, program.tag + ".stderr"))


@atexit.register
def _stop_forgotten_programs():
    # A test that failed before stopping its program must not leave it running into the next
    # test of the same environment.
    for program in list(_live_programs):
        with contextlib.suppress(Exception):
            program.stop(grace=1.0)


def program_processes(program):
    """Pids of the living processes a Program started: its tree plus anything carrying its tag."""
    found = set(descendants(program.pid))
    if program.proc.poll() is None:
        found.add(program.pid)
    needle = ("PELUN_E2E_PROGRAM=" + program.tag).encode() + b"\0"
    for name in os.listdir("/proc"):
        if not name.isdigit() or int(name) == os.getpid():
            continue
        try:
            with open("/proc/%s/environ" % name, "rb") as f:
                if needle in f.read() + b"\0":
                    found.add(int(name))
        except OSError:
            continue
    return sorted(found)


def _signal(pid, sig):
    with contextlib.suppress(ProcessLookupError, PermissionError):
        os.kill(pid, sig)


def start_program(argv, env=None, cwd=None, recorders=True, stdin=None):
    """Starts argv with os.environ changed by env ({name: value}, None unsets); the recorders
    come first on PATH unless recorders=False."""
    return Program(argv, env=env, cwd=cwd, recorders=recorders, stdin=stdin)


def start_shell(args=(), env=None, binary=None, cwd=None, recorders=True, stdin=None):
    """Starts the shell binary (binary, else $PELUN_EMAIL_BIN) with args."""
    return Program([shell_binary(binary)] + list(args), env=env, cwd=cwd, recorders=recorders, stdin=stdin)


def run_program(argv, env=None, timeout=30.0, recorders=True, stdin=None):
    """Runs argv to its end; returns the finished Program (status in .returncode)."""
    p = Program(argv, env=env, recorders=recorders, stdin=stdin)
    try:
        p.wait(timeout)
    finally:
        p.stop()
    return p


# --- Session buses ------------------------------------------------------------------------------

_NO_PROVIDER_CONF = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%s</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


@contextlib.contextmanager
def bus_without_secrets():
    """A second session bus on which nothing provides org.freedesktop.secrets (and nothing can
    be started on demand). Yields the env change {"DBUS_SESSION_BUS_ADDRESS": address}."""
    folder = tempfile.mkdtemp(prefix="pelun-bus-")
    conf = os.path.join(folder, "session.conf")
    with open(conf, "w") as f:
        f.write(_NO_PROVIDER_CONF % folder)
    proc = subprocess.Popen(
        ["dbus-daemon", "--config-file=" + conf, "--nofork", "--print-address=1"],
        stdout=subprocess.PIPE, stdin=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
    )
    try:
        address = proc.stdout.readline().decode().strip()
        if not address:
            raise RuntimeError("dbus-daemon gave no address")
        yield {"DBUS_SESSION_BUS_ADDRESS": address}
    finally:
        proc.kill()
        proc.wait()
        proc.stdout.close()
        shutil.rmtree(folder, ignore_errors=True)


def no_session_bus():
    """Env change for a process that must find no session bus at all (inside test-env,
    dbus-launch cannot autostart one)."""
    return {"DBUS_SESSION_BUS_ADDRESS": None}


def secret_tool(*args, stdin=None, timeout=10):
    """Runs secret-tool on the environment's bus; returns CompletedProcess (text)."""
    return subprocess.run(["secret-tool"] + list(args), input=stdin, capture_output=True, text=True,
                          timeout=timeout)


# --- X windows ----------------------------------------------------------------------------------


def _x(*argv):
    return subprocess.run(list(argv), capture_output=True, text=True, timeout=10)


def find_windows(pid=None, title=None, visible_only=True):
    """X window ids (ints) of top-level windows by _NET_WM_PID and/or a title regex."""
    argv = ["xdotool", "search"]
    if visible_only:
        argv.append("--onlyvisible")
    if pid is not None and title is not None:
        argv.append("--all")  # xdotool matches any one condition unless told otherwise
    if pid is not None:
        argv += ["--pid", str(pid)]
    if title is not None:
        argv += ["--name", title]
    elif pid is None:
        argv += ["--name", ""]
    res = _x(*argv)
    return [int(w) for w in res.stdout.split()]


def find_window(pid=None, title=None, timeout=15.0, visible_only=True):
    """The first matching window id, waiting up to timeout seconds for it to appear.
    With a pid, windows of its descendants count too."""

    def find():
        pids = [pid] if pid is None else [pid] + descendants(pid)
        for p in pids:
            found = find_windows(p, title, visible_only)
            if found:
                return found[0]
        return None

    return wait_until(find, timeout, 0.1, "a window (pid %s, title %r)" % (pid, title))


def window_property_bytes(wid, name):
    """The raw bytes of an 8-bit X property, or None when it is not set."""
    res = _x("xprop", "-id", str(wid), "-f", name, "8x", " = $0+\n", name)
    line = res.stdout.strip()
    if res.returncode != 0 or "not found" in line or "no such atom" in line or " = " not in line:
        return None
    values = line.split(" = ", 1)[1].replace(" ", "").split(",")
    return bytes(int(v, 16) for v in values if v)


def window_property_cardinals(wid, name):
    """The values of a 32-bit X property as ints, or None."""
    res = _x("xprop", "-id", str(wid), "-f", name, "32i", " = $0+\n", name)
    line = res.stdout.strip()
    if res.returncode != 0 or " = " not in line:
        return None
    return [int(v) for v in line.split(" = ", 1)[1].replace(" ", "").split(",") if v]


def window_title(wid):
    """_NET_WM_NAME decoded as UTF-8 (what GTK sets), else WM_NAME as Latin-1."""
    raw = window_property_bytes(wid, "_NET_WM_NAME")
    if raw is not None:
        return raw.decode("utf-8")
    raw = window_property_bytes(wid, "WM_NAME")
    return None if raw is None else raw.decode("latin-1")


def wm_name(wid):
    """WM_NAME as xprop prints it (decoded in the current locale)."""
    res = _x("xprop", "-id", str(wid), "-notype", "WM_NAME")
    m = re.search(r'WM_NAME = "(.*)"', res.stdout)
    return None if m is None else m.group(1)


def normal_hints(wid):
    """WM_NORMAL_HINTS as {"min": (w, h) | None, "max": ..., "base": ..., "flags": n}."""
    values = window_property_cardinals(wid, "WM_NORMAL_HINTS")
    if not values:
        return None
    values += [0] * (18 - len(values))
    flags = values[0]
    return {
        "flags": flags,
        "min": (values[5], values[6]) if flags & (1 << 4) else None,
        "max": (values[7], values[8]) if flags & (1 << 5) else None,
        "base": (values[15], values[16]) if flags & (1 << 8) else None,
    }


def min_size(wid):
    hints = normal_hints(wid)
    return None if hints is None else hints["min"]


def window_geometry(wid):
    """(x, y, width, height) of the window, from xwininfo."""
    out = _x("xwininfo", "-id", str(wid)).stdout
    get = lambda key: int(re.search(key + r":\s+(-?\d+)", out).group(1))
    return get("Absolute upper-left X"), get("Absolute upper-left Y"), get("Width"), get("Height")


def window_pid(wid):
    values = window_property_cardinals(wid, "_NET_WM_PID")
    return values[0] if values else None


def screenshot(wid, name, wait_for_content=True, timeout=5.0):
    """Saves the window's picture as build/e2e-artifacts/<name>.png and returns the path.

    A web view paints a moment after its page has loaded; with wait_for_content the picture
    is taken again (up to timeout seconds) until it is more than one flat colour. The last
    picture is kept either way."""
    path = os.path.join(artifacts_dir(), name + ".png")
    deadline = time.monotonic() + timeout
    while True:
        res = subprocess.run(["import", "-window", str(wid), path], capture_output=True, text=True, timeout=30)
        if res.returncode != 0:
            raise RuntimeError("screenshot failed: " + res.stderr.strip())
        if not wait_for_content or time.monotonic() >= deadline:
            return path
        spread = subprocess.run(["identify", "-format", "%[fx:standard_deviation]", path],
                                capture_output=True, text=True, timeout=30).stdout.strip()
        try:
            if float(spread) > 0.0:
                return path
        except ValueError:
            return path
        time.sleep(0.2)

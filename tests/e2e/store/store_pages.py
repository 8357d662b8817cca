"""Starting the shell on the store test pages of the fake server and reading their reports."""

import base64
import contextlib
import json
import os
import stat
import subprocess
import tempfile
import urllib.parse

import pelun_e2e as e2e

HERE = os.path.dirname(os.path.abspath(__file__))
STAND_INS = os.path.join(HERE, "stand-ins")
RECORDER = os.path.join(e2e.RECORDERS, "recorder")
SERVER = "https://web.pelun.io"
STORE = "/app/varesk-desktop"
FILES = SERVER + "/store/files/"
CLEAN_LOCALE = {"LANGUAGE": None, "LC_ALL": None, "LC_MESSAGES": None, "LANG": None}


def address(path, **params):
    """A page of the fake server with its params JSON-encoded in the query."""
    query = urllib.parse.urlencode({k: json.dumps(v) for k, v in params.items()}, quote_via=urllib.parse.quote)
    return SERVER + path + ("?" + query if query else "")


def b64(data):
    return base64.b64encode(data).decode("ascii")


def recorder_app_image(size=None):
    """An AppImage stand-in: a script that the recorder runs, so its start is logged."""
    head = ("#!%s\n" % RECORDER).encode()
    return head if size is None else head + b"#" * (size - len(head))


def mode(path):
    return stat.S_IMODE(os.lstat(path).st_mode)


def build_deb(folder, name="pelun-sample"):
    """A real Debian package, built with dpkg-deb."""
    root = os.path.join(folder, "pkg")
    os.makedirs(os.path.join(root, "DEBIAN"))
    with open(os.path.join(root, "DEBIAN", "control"), "w") as f:
        f.write("Package: %s\nVersion: 1.0\nArchitecture: all\nMaintainer: Test <t@pelun.io>\n"
                "Description: a package the store tests never install\n" % name)
    out = os.path.join(folder, name + "_1.0_all.deb")
    subprocess.run(["dpkg-deb", "--root-owner-group", "--build", root, out], check=True,
                   capture_output=True)
    with open(out, "rb") as f:
        return f.read()


class StoreShell:
    """A fresh home and temporary folder for one shell run."""

    def __init__(self):
        self.home = tempfile.mkdtemp(prefix="pelun-home-")
        self.tmp = tempfile.mkdtemp(prefix="pelun-tmp-")
        self.pkexec_log = os.path.join(self.tmp, "pkexec.jsonl")
        self.apps = os.path.join(self.home, "Applications")
        self.store = os.path.join(self.tmp, "pelun-varesk")

    def env(self, **extra):
        env = dict(CLEAN_LOCALE, HOME=self.home, TMPDIR=self.tmp, PELUN_PKEXEC_LOG=self.pkexec_log,
                   PATH=STAND_INS + os.pathsep + e2e.recorder_path())
        env.update(extra)
        return env

    @contextlib.contextmanager
    def start(self, page, **extra):
        with e2e.start_shell([page], env=self.env(**extra)) as program:
            yield program

    def pkexec_calls(self):
        if not os.path.exists(self.pkexec_log):
            return []
        with open(self.pkexec_log) as f:
            return [json.loads(line) for line in f if line.strip()]


def report(test, program, timeout=30.0):
    return e2e.wait_for_report(lambda b: b.get("test") == test, timeout=timeout, program=program)["body"]


def go(name):
    """Lets a page waiting at a {report: name} step go on."""
    e2e.server().call("POST", "/__report", body={"test": "store-go", "name": name})


# The store page's bridge steps and replies (tests/e2e/pages/store/bridge.js).

def post(**request):
    """A step that posts a bridge request."""
    return {"post": dict({"pelunVaresk": 1}, **request)}


def replies(body, op=None, **match):
    """The bridge's replies of a report, of that op and with those values."""
    return [r for r in body["replies"]
            if (op is None or r["data"]["op"] == op) and all(r["data"].get(k) == v for k, v in match.items())]


def states(body, key):
    """The (state, reason, path) replies of one install job, in order."""
    return [(r["data"]["state"], r["data"].get("reason"), r["data"].get("path"))
            for r in replies(body, "state", key=key)]


def add_file(name, **spec):
    """Serves a file at /store/files/<name> (tests/e2e/server/routes_store.py)."""
    status, _, body = e2e.server().call("POST", "/__test/store/file", body=dict(spec, path="/store/files/" + name))
    assert status == 200, body

"""The download slot page (pages/varesk/transfer.js) run in the real shell, with a temporary
folder of the test's own."""

import base64
import contextlib
import json
import os
import shutil
import tempfile
import urllib.parse

import pelun_e2e as e2e

PAGE = "https://web.pelun.io/varesk/transfer.html"
MiB = 1024 * 1024
FOREIGN_FOLDER = "the download folder is not a folder of this user"


def b64(data):
    return base64.b64encode(data).decode("ascii")


def call(command, **args):
    return ["call", command, args]


def page_address(steps):
    return PAGE + "?" + urllib.parse.urlencode({"steps": json.dumps(steps)}, quote_via=urllib.parse.quote)


@contextlib.contextmanager
def temporary_folder():
    """A fresh folder to serve as the shell's TMPDIR."""
    folder = tempfile.mkdtemp(prefix="slots-")
    try:
        yield folder
    finally:
        shutil.rmtree(folder, ignore_errors=True)


@contextlib.contextmanager
def shell_on(steps, tmpdir, **kwargs):
    """The shell on the slot page with these steps, TMPDIR set to tmpdir."""
    env = {"TMPDIR": tmpdir, "LANG": None, "LC_ALL": None, "LC_MESSAGES": None, "LANGUAGE": None}
    env.update(kwargs.pop("env", {}))
    with e2e.start_shell([page_address(steps)], env=env, **kwargs) as program:
        yield program


def transfer_report(program, timeout=60.0):
    body = e2e.wait_for_report(lambda b: b.get("test") == "transfer", timeout=timeout, program=program)["body"]
    if "error" in body:
        raise AssertionError("the page failed: %s" % body["error"])
    return body


def signal(name, program, timeout=60.0):
    return e2e.wait_for_report(lambda b: b.get("test") == "signal" and b.get("name") == name,
                               timeout=timeout, program=program)["body"]


def go(name):
    """Lets a page waiting at ["wait", name] go on."""
    status, _, _ = e2e.server().call("POST", "/__report", {"test": "go", "name": name})
    assert status < 300, status


def outcome(result):
    return ("ok", result["value"]) if result["ok"] else ("error", result["error"])


def progress(received, total, percent):
    """A progress payload as the page sees it, keys in their order."""
    return json.dumps({"received": received, "total": total, "percent": percent}, separators=(",", ":"))


def read(path):
    with open(path, "rb") as f:
        return f.read()

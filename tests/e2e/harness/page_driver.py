"""Drives a test page of the real shell step by step (tests/e2e/pages/drive/).

    shell = e2e.start_shell([driven_page("main")])   # https://web.pelun.io/drive/page.html?tag=main
    page = PageDriver("main", program=shell)    # fails at once if the shell ends while waiting
    ready = page.wait_ready()                   # its load report: globals, inner size, ...
    page.run("return [innerWidth, innerHeight]")          # the value, or AssertionError with the error
    page.outcome("return await __SHELL__.invoke('x', {})")  # {"ok": bool, "value" | "error"}
    page.send("...")                            # posts a step, does not wait for it

Each step is the body of an async function run in the page; its result travels back as a report
of the fake server, so values must be JSON.
"""

import itertools
import json

import pelun_e2e as e2e

SERVER = "https://web.pelun.io"
_seq = itertools.count(1)


def driven_page(tag="main", host="web.pelun.io", **params):
    """The address of the driven page for a tag."""
    query = "&".join(["tag=" + tag] + ["%s=%s" % kv for kv in params.items()])
    return "https://%s/drive/page.html?%s" % (host, query)


class PageDriver:
    def __init__(self, tag="main", program=None):
        self.tag = tag
        self.program = program

    def wait_ready(self, timeout=20.0, after=0.0):
        """The newest load report of the page made at or after time `after`."""
        def ready(report):
            body = report.get("body") or {}
            return body.get("test") == "drive-ready" and body.get("tag") == self.tag and report["time"] >= after
        rep = e2e.wait_until(lambda: ([r for r in e2e.reports() if ready(r)] or [None])[-1],
                             timeout=timeout, what="page %s loaded" % self.tag)
        return rep["body"]

    def send(self, code):
        """Posts a step without waiting for its result (for a step after which the page or the
        program is gone). Returns the step's number."""
        seq = next(_seq)
        status, _, _ = e2e.server().call(
            "POST", "/__report", json.dumps({"test": "drive", "tag": self.tag, "seq": seq, "code": code}),
            headers={"Content-Type": "application/json"})
        assert status < 300, status
        return seq

    def outcome(self, code, timeout=20.0):
        seq = self.send(code)
        rep = e2e.wait_for_report(
            lambda b: b.get("test") == "drive-result" and b.get("tag") == self.tag and b.get("seq") == seq,
            timeout=timeout, program=self.program)
        return rep["body"]

    def run(self, code, timeout=20.0):
        result = self.outcome(code, timeout)
        if not result["ok"]:
            raise AssertionError("step failed in page %s: %s\n%s" % (self.tag, result["error"], code))
        return result["value"]

    def invoke(self, command, args=None, timeout=20.0):
        """{"ok": True, "value"} or {"ok": False, "error": text} of one shell command call."""
        code = ("try { return {ok: true, value: await window.__SHELL__.invoke(%s, %s)}; }"
                " catch (e) { return {ok: false, error: e}; }") % (json.dumps(command), json.dumps(args or {}))
        return self.run(code, timeout)

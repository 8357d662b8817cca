"""Starting the shell on the fake panel and reading what its pages report."""

import contextlib
import json
import urllib.parse

import pelun_e2e as e2e

PANEL = "https://web.pelun.io/app/email?standalone=1&sv=1.0.0.15"

# The locale variables, unset unless a test gives them, so the host's own never leak in.
CLEAN_LOCALE = {"LANGUAGE": None, "LC_ALL": None, "LC_MESSAGES": None, "LANG": None}


def with_query(address, **params):
    """The address with params appended to its query (values JSON-encoded unless text)."""
    encoded = urllib.parse.urlencode(
        {k: v if isinstance(v, str) else json.dumps(v) for k, v in params.items()},
        quote_via=urllib.parse.quote,
    )
    return address + ("&" if "?" in address else "?") + encoded


def page(host, **params):
    """A test page of tests/e2e/pages/main on host."""
    return with_query("https://%s/main/page.html" % host, **params) if params else (
        "https://%s/main/page.html" % host)


@contextlib.contextmanager
def shell(args=(), **env):
    merged = dict(CLEAN_LOCALE)
    merged.update(env)
    with e2e.start_shell(list(args), env=merged) as program:
        yield program


def report(test, host=None, timeout=20.0):
    """The body of the first report of that test (from that host)."""
    def wanted(body):
        return body.get("test") == test and (host is None or body.get("host") == host)
    return e2e.wait_for_report(wanted, timeout=timeout)["body"]

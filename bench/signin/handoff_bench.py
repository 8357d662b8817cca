#!/usr/bin/python3
"""What the shared sign-in adds to the shell's start, run inside scripts/test-env:

    scripts/test-env /usr/bin/python3 bench/signin/handoff_bench.py --shell BUILD/src/pelun-email

In the same run, alternating (each goes first in every other round), with fresh HOME and XDG
folders every run:
  - "off":        PELUN_SHARED_SIGNIN=0;
  - "no record":  shared sign-in on, an empty vault (the common start: an HTTP client, a marker
                  read, the lock file and one Secret Service read);
  - "hand-off":   shared sign-in on with a valid record: refresh, ticket, session hand-off and
                  the redirect to the panel, against the fake platform server.
Each run is timed from just before exec until the panel page's first script runs. For the
hand-off the fake server's own clock also splits the time between its requests (see
server_spans). Prints every run, then the medians; the goal is "no record" at most 30 ms above
"off"."""

import argparse
import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "startup"))
import startup_bench  # noqa: E402
from startup_bench import e2e  # noqa: E402

ATTRS = ["service", "ir.pelun.desktop.signin", "username", "shared", "target", "default"]
VALID = '{"v":1,"user_id":"user-1","refresh_token":"stored-refresh-0001","updated_at":5}'
KINDS = {
    "off": ({"PELUN_SHARED_SIGNIN": "0"}, False),
    "no record": ({"PELUN_SHARED_SIGNIN": None}, False),
    "hand-off": ({"PELUN_SHARED_SIGNIN": None}, True),
}


def set_record(present):
    e2e.secret_tool("clear", *ATTRS)
    if present:
        done = e2e.secret_tool("store", "--label=record", *ATTRS, stdin=VALID)
        if done.returncode != 0:
            sys.exit("cannot store the record: " + done.stderr)


def server_spans(first_script):
    """Milliseconds between the steps by the fake server's clock (the same machine's clock as
    the page's): refresh request to ticket request (the refresh exchange and the vault write),
    ticket request to session request (the mint, then the window and its web view up to the
    first load), session request to the page's first script (the redirect and the page)."""
    times = {r["path"]: r["time"] for r in e2e.requests(path="/api/.*")}
    steps = [times["/api/auth/refresh"], times["/api/sso/ticket"], times["/api/sso/session"],
             first_script]
    return [(later - earlier) * 1000 for earlier, later in zip(steps, steps[1:])]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--shell", required=True, help="the pelun-email binary")
    parser.add_argument("--runs", type=int, default=11, help="runs of each kind (at least 10)")
    args = parser.parse_args()
    if not e2e.in_test_env():
        sys.exit("run this inside scripts/test-env")
    if args.runs < 10:
        sys.exit("--runs must be at least 10")
    times = {kind: [] for kind in KINDS}
    spans = []
    for i in range(args.runs):
        order = list(KINDS) if i % 2 == 0 else list(reversed(list(KINDS)))
        for kind in order:
            extra_env, with_record = KINDS[kind]
            e2e.reset()
            set_record(with_record)
            run_id = "%s-%d" % (kind.replace(" ", "-"), i)
            seconds, _ = startup_bench.one_run(kind, lambda address: [args.shell, address],
                                               extra_env, run_id, settle=0.0)
            times[kind].append(seconds * 1000)
            line = "run %2d %-9s  first script after %7.1f ms" % (i + 1, kind, seconds * 1000)
            if with_record:
                boot = e2e.wait_for_report(lambda b: b.get("test") == "boot"
                                           and b.get("href", "").endswith("bench=" + run_id))
                spans.append(server_spans(boot["body"]["early"]["t"] / 1000.0))
                line += "  (refresh %.1f, ticket %.1f, session %.1f ms)" % tuple(spans[-1])
            print(line, flush=True)
    set_record(False)
    median = {kind: statistics.median(samples) for kind, samples in times.items()}
    print()
    print("median of %d runs each, exec to the panel's first page script:" % args.runs)
    for kind in KINDS:
        print("  %-9s %7.1f ms" % (kind, median[kind]))
    print("shared sign-in on with no record - off: %+.1f ms (goal <= +30 ms)"
          % (median["no record"] - median["off"]))
    print("hand-off - no record: %+.1f ms" % (median["hand-off"] - median["no record"]))
    print("hand-off by the server's clock: refresh to ticket request %.1f ms, ticket to session "
          "request %.1f ms, session request to the page's first script %.1f ms"
          % tuple(statistics.median(span[i] for span in spans) for i in range(3)))


if __name__ == "__main__":
    main()

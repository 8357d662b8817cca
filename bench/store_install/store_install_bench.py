#!/usr/bin/python3
"""Throughput of a store install through the page script's bridge beside a plain fetch.

One shell, one store panel page of the fake server, one 64 MiB AppImage served by it. The page
alternates (each goes first in every other pair) between
  - an install through the bridge, end to end: from posting {op: "install"} until the job's
    "installed" state (download, base64 chunks into the store slot, the copy into
    $HOME/Applications), and
  - a plain fetch of the same address from the same page, read to its end and dropped.
Prints every pair, the medians and bridge ÷ plain fetch throughput (plain time ÷ bridge time);
the goal is at least 0.5.

Run inside the hermetic environment (bench/store_install/run does this):
  scripts/test-env /usr/bin/python3 bench/store_install/store_install_bench.py --shell build/src/pelun-email
"""

import argparse
import json
import os
import statistics
import sys
import tempfile
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(HERE)), "tests", "e2e", "harness"))
import pelun_e2e as e2e  # noqa: E402

STORE = "https://web.pelun.io/app/varesk-desktop"
FILE_PATH = "/store/files/pelun-bench-1.0.AppImage"
MiB = 1024 * 1024


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--shell", required=True)
    parser.add_argument("--pairs", type=int, default=5)
    parser.add_argument("--mib", type=int, default=64)
    args = parser.parse_args()
    if not os.environ.get("PELUN_TEST_ENV"):
        sys.exit("run inside scripts/test-env (bench/store_install/run does this)")

    e2e.reset()
    size = args.mib * MiB
    status, _, body = e2e.server().call("POST", "/__test/store/file",
                                        body={"path": FILE_PATH, "size": size}, timeout=60)
    if status != 200:
        sys.exit("the fake server did not take the file: %r" % body)
    url = "https://web.pelun.io" + FILE_PATH
    steps = []
    for pair in range(args.pairs):
        install = {"post": {"pelunVaresk": 1, "op": "install", "key": "bench-%d" % pair, "url": url, "size": size}}
        fetch = {"fetch": url}
        steps += [install, fetch] if pair % 2 == 0 else [fetch, install]
    address = STORE + "?" + urllib.parse.urlencode({"steps": json.dumps(steps)}, quote_via=urllib.parse.quote)

    home = tempfile.mkdtemp(prefix="pelun-bench-home-")
    tmp = tempfile.mkdtemp(prefix="pelun-bench-tmp-")
    with e2e.start_shell([address], env={"HOME": home, "TMPDIR": tmp}, binary=args.shell) as shell:
        report = e2e.wait_for_report(lambda b: b.get("test") == "store-bridge", timeout=60 + 30 * args.pairs,
                                     program=shell)["body"]
    failed = [r["data"] for r in report["replies"] if r["data"].get("state") in ("failed", "cancelled")]
    if failed:
        sys.exit("an install failed: %r" % failed)

    # When each job's last chunk had been written (its final progress reply) and when it ended.
    last_progress, installed = {}, {}
    for r in report["replies"]:
        data = r["data"]
        if data["op"] == "progress" and data["rate"] == 0:
            last_progress[data["key"]] = r["at"]
        if data["op"] == "state" and data["state"] == "installed":
            installed[data["key"]] = r["at"]

    bridge, plain, install_part = [], [], []
    for step, timed in zip(steps, report["steps"]):
        if "post" in step:
            key = step["post"]["key"]
            install_part.append((installed[key] - last_progress[key]) / 1000)
        seconds = (timed["ended"] - timed["started"]) / 1000
        if "fetch" in step:
            if timed["bytes"] != size:
                sys.exit("the plain fetch read %r bytes of %d" % (timed["bytes"], size))
            plain.append(seconds)
        else:
            bridge.append(seconds)
    print("%d MiB, %d pairs (bridge install end to end, plain fetch read and dropped)" % (args.mib, args.pairs))
    for n, (b, p, i) in enumerate(zip(bridge, plain, install_part)):
        print("  pair %d: bridge %.3f s (%.1f MiB/s; of which %.3f s after the last chunk)  plain %.3f s (%.1f MiB/s)" % (
            n, b, args.mib / b, i, p, args.mib / p))
    b, p = statistics.median(bridge), statistics.median(plain)
    print("median: bridge %.3f s (%.1f MiB/s)  plain %.3f s (%.1f MiB/s)" % (b, args.mib / b, p, args.mib / p))
    print("bridge / plain fetch throughput: %.2f (goal: at least 0.5)" % (p / b))


if __name__ == "__main__":
    main()

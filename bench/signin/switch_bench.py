#!/usr/bin/python3
"""Whole-process cost of the two sign-in switches, run inside scripts/test-env:

    scripts/test-env /usr/bin/python3 bench/signin/switch_bench.py BUILD/src/pelun-email [RUNS]

Times `--pelun-signout` with no record in the vault and `--pelun-signin-state` (with no record
and with a valid one), each RUNS times (default 20, at least 10), and prints the median, the
minimum and the maximum in milliseconds. Every run is a fresh process, so the figures include
start-up, the application description, the session bus connection and the Secret Service."""

import os
import statistics
import subprocess
import sys
import tempfile
import time

ATTRS = ["service", "ir.pelun.desktop.signin", "username", "shared", "target", "default"]
VALID = '{"v":1,"user_id":"user-1","refresh_token":"stored-refresh-0001","updated_at":5}'


def timed(binary, switch, env, runs):
    samples = []
    for _ in range(runs):
        start = time.perf_counter()
        done = subprocess.run([binary, switch], env=env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
        samples.append((time.perf_counter() - start) * 1000)
        if done.returncode != 0:
            sys.exit("%s ended with status %d" % (switch, done.returncode))
    return samples


def report(name, samples):
    print("%-34s median %7.1f ms   min %7.1f   max %7.1f   (n=%d)" % (
        name, statistics.median(samples), min(samples), max(samples), len(samples)))


def main():
    if os.environ.get("PELUN_TEST_ENV") != "1":
        sys.exit("run this inside scripts/test-env")
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    binary = sys.argv[1]
    runs = max(10, int(sys.argv[2]) if len(sys.argv) > 2 else 20)
    env = dict(os.environ, PELUN_SIGNIN_DIR=tempfile.mkdtemp(prefix="signin-bench-"))
    env.pop("DISPLAY", None)

    subprocess.run(["secret-tool", "clear"] + ATTRS)
    report("--pelun-signout (no record)", timed(binary, "--pelun-signout", env, runs))
    report("--pelun-signin-state (no record)", timed(binary, "--pelun-signin-state", env, runs))
    subprocess.run(["secret-tool", "store", "--label=bench"] + ATTRS, input=VALID.encode())
    report("--pelun-signin-state (record)", timed(binary, "--pelun-signin-state", env, runs))
    subprocess.run(["secret-tool", "clear"] + ATTRS)


if __name__ == "__main__":
    main()

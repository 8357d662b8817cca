#!/usr/bin/python3
"""What a further window costs beside a start of the shell, in time and memory.

Every run starts the shell afresh (fresh HOME and XDG folders) on a driven test page
(tests/e2e/pages/drive/) and measures:
  - start: time from just before exec until window "main"'s page runs its first script (the
    page stamps Date.now() there; the shell's page script has run just before it), and the PSS
    of the whole process tree (program, network and web processes) once the page has reported
    and a short settle;
  - window: time from the page's pelun_open_window call (stamped in the page just before it)
    until the new window's page runs its first script, and the PSS that the tree gained with the
    new window, read the same way before the call and after a settle.
Prints every run, the medians and window / start for both; the goal is at most 0.5 for both.

Run inside the hermetic environment (bench/window/run does this):
  scripts/test-env /usr/bin/python3 bench/window/window_bench.py --shell build/src/pelun-email
"""

import argparse
import os
import shutil
import statistics
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(REPO, "tests", "e2e", "harness"))
sys.path.insert(0, os.path.join(REPO, "bench", "startup"))
import pelun_e2e as e2e  # noqa: E402
from page_driver import PageDriver, driven_page  # noqa: E402
from startup_bench import fresh_folders, other_web_processes, tree_pss_kib  # noqa: E402

OPEN_AND_STAMP = """
const before = Date.now();
await window.__SHELL__.invoke("pelun_open_window", {url: %s, label: "private-bench"});
return before;
"""


def settled_pss(pid, settle):
    time.sleep(settle)
    return sum(tree_pss_kib(pid).values())


def one_run(shell, run, settle):
    e2e.wait_until(lambda: not other_web_processes(set()), timeout=20,
                   what="the processes of the previous run to end")
    e2e.reset()
    root = tempfile.mkdtemp(prefix="pelun-bench-")
    env = fresh_folders(root)
    env.update({"LANGUAGE": None, "LC_ALL": None, "LC_MESSAGES": None, "LANG": "C.UTF-8"})
    main_tag, window_tag = "start-%d" % run, "window-%d" % run
    try:
        started = time.time()
        with e2e.start_program([shell, driven_page(main_tag)], env=env, recorders=False) as program:
            main = PageDriver(main_tag, program=program)
            start_seconds = main.wait_ready(timeout=60)["early"]["t"] / 1000.0 - started
            start_pss = settled_pss(program.pid, settle)
            called = main.run(OPEN_AND_STAMP % ('"%s"' % driven_page(window_tag)), timeout=60) / 1000.0
            window_seconds = PageDriver(window_tag, program=program).wait_ready(timeout=60)["early"]["t"] / 1000.0 - called
            window_pss = settled_pss(program.pid, settle) - start_pss
        return start_seconds, start_pss, window_seconds, window_pss
    finally:
        shutil.rmtree(root, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--shell", required=True, help="the pelun-email binary")
    parser.add_argument("--runs", type=int, default=11, help="runs (at least 10)")
    parser.add_argument("--settle", type=float, default=1.5,
                        help="seconds between a page's report and the memory reading")
    args = parser.parse_args()
    if not e2e.in_test_env():
        sys.exit("run this inside scripts/test-env")
    if args.runs < 10:
        sys.exit("--runs must be at least 10")
    rows = []
    for run in range(1, args.runs + 1):
        row = one_run(args.shell, run, args.settle)
        rows.append(row)
        print("run %2d  start %7.1f ms  %7.1f MiB   window %7.1f ms  %7.1f MiB"
              % (run, row[0] * 1000, row[1] / 1024, row[2] * 1000, row[3] / 1024), flush=True)
    start_time, start_pss, window_time, window_pss = (statistics.median(column) for column in zip(*rows))
    print()
    print("median of %d runs" % args.runs)
    print("time:   start %.1f ms, further window %.1f ms, window / start = %.3f (goal <= 0.5)"
          % (start_time * 1000, window_time * 1000, window_time / start_time))
    print("memory: start %.1f MiB, further window %.1f MiB, window / start = %.3f (goal <= 0.5)"
          % (start_pss / 1024, window_pss / 1024, window_pss / start_pss))


if __name__ == "__main__":
    main()

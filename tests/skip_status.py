#!/usr/bin/python3
"""Runs one registered test and tells ctest how it went, skips included.

    skip_status.py [--strict] -- COMMAND [ARGS...]
    skip_status.py [--strict] --skip REASON

The command's output passes through unchanged. A failing command fails. A command that succeeds
but skipped something (a GoogleTest "[  SKIPPED ]" line, a unittest "OK (skipped=N)" summary)
exits with SKIP_CODE, which ctest shows as a skip rather than a pass; --skip says so without
running anything. With --strict and CI set (and not "false") a skip is a failure instead, so that
a green CI run means that every such test ran."""
import ctypes
import os
import re
import signal
import subprocess
import sys

SKIP_CODE = 77
SKIPPED = re.compile(r"^\[  SKIPPED \] |^OK \(.*\bskipped=[1-9]")


def under_ci():
    value = os.environ.get("CI")
    return bool(value) and value != "false"


def die_with_parent():
    # The command ends with this runner, also when ctest kills the runner at its time-out.
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


def run(command):
    """The command's exit status and whether its output reported a skip."""
    child = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                             preexec_fn=die_with_parent)
    for sig in (signal.SIGTERM, signal.SIGINT):
        signal.signal(sig, lambda number, _frame: child.send_signal(number))
    skipped = False
    for raw in child.stdout:
        sys.stdout.buffer.write(raw)
        sys.stdout.buffer.flush()
        skipped = skipped or bool(SKIPPED.search(raw.decode("utf-8", "replace")))
    return child.wait(), skipped


def main(argv):
    strict = "--strict" in argv[:2]
    args = [a for a in argv if a != "--strict"] if strict else list(argv)
    if args[:1] == ["--skip"] and len(args) == 2:
        print("skipped: %s" % args[1], flush=True)
        status, skipped = 0, True
    elif args[:1] == ["--"] and len(args) > 1:
        status, skipped = run(args[1:])
    else:
        print(__doc__, file=sys.stderr)
        return 2
    if status != 0:
        # A signal's death shows as 128 + its number, as a shell shows it.
        return status if status > 0 else 128 - status
    if not skipped:
        return 0
    if strict and under_ci():
        print("skip_status: a test skipped under CI, where every test must run", flush=True)
        return 1
    return SKIP_CODE


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

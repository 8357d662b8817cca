#!/usr/bin/python3
"""Start-up time and memory of the shell beside Debian's surf (the same WebKitGTK).

For each program, alternating (each goes first in every other pair), with fresh HOME and XDG
folders every run:
  - time from just before exec until the fake panel page's first script runs (the page stamps
    Date.now() in its first script and reports it to the fake server), and
  - the PSS of the whole process tree (the program and WebKit's network and web processes),
    summed from /proc/<pid>/smaps_rollup once the page has reported and a short settle.
surf's window is first given the shell's size (1280 by 800) unless --keep-surf-size is given:
the pixel buffers of a window grow with its area, and the comparison is of the programs.
Prints every run with its PSS split by process (the program, the network and the web process),
the medians and shell / surf; the goals are at most 1.0 for both.

Run inside the hermetic environment (bench/startup/run does this):
  scripts/test-env /usr/bin/python3 bench/startup/startup_bench.py --shell build/src/pelun-email
"""

import argparse
import ctypes
import os
import shutil
import statistics
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(HERE)), "tests", "e2e", "harness"))
import pelun_e2e as e2e  # noqa: E402

PANEL = "https://web.pelun.io/app/email?standalone=1&sv=1.0.0.15"
# surf gets the two web engine settings that the shell makes for itself, so that the programs
# are compared and not the settings.
SURF_ENV = {"WEBKIT_DISABLE_DMABUF_RENDERER": "1", "WEBKIT_DISABLE_COMPOSITING_MODE": "1"}


def fresh_folders(root):
    env = {"HOME": os.path.join(root, "home")}
    for name in ("CONFIG", "DATA", "CACHE", "STATE", "RUNTIME"):
        env["XDG_%s_HOME" % name if name != "RUNTIME" else "XDG_RUNTIME_DIR"] = os.path.join(
            root, name.lower())
    for path in env.values():
        os.makedirs(path, mode=0o700)
    return env


SHELL_SIZE = (1280, 800)


def resize_window(wid, width, height):
    """Resizes a top-level X window (there is no window manager under Xvfb to refuse)."""
    xlib = ctypes.CDLL("libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XResizeWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_uint, ctypes.c_uint]
    xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = xlib.XOpenDisplay(None)
    if not display:
        raise RuntimeError("cannot open the X display")
    try:
        xlib.XResizeWindow(display, wid, width, height)
        xlib.XSync(display, 0)
    finally:
        xlib.XCloseDisplay(display)
    e2e.wait_until(lambda: e2e.window_geometry(wid)[2:] == (width, height), timeout=5,
                   what="the window's new size")


def process_role(pid):
    """"network", "web" or "program" for a member of a program's tree."""
    try:
        with open("/proc/%d/comm" % pid) as f:
            comm = f.read().strip()
    except OSError:
        return "program"
    if comm.startswith("WebKitNetwork"):
        return "network"
    if comm.startswith("WebKitWebProc"):
        return "web"
    return "program"


def tree_pss_kib(pid):
    """The PSS of pid and all its descendants, in KiB, by role (see process_role)."""
    by_role = {"program": 0, "network": 0, "web": 0}
    for member in [pid] + e2e.descendants(pid):
        try:
            with open("/proc/%d/smaps_rollup" % member) as f:
                for line in f:
                    if line.startswith("Pss:"):
                        by_role[process_role(member)] += int(line.split()[1])
                        break
        except OSError:
            continue
    return by_role


def other_web_processes(tree):
    """Pids outside `tree` that run WebKit or one of the two programs."""
    found = []
    for name in os.listdir("/proc"):
        if not name.isdigit() or int(name) in tree:
            continue
        try:
            with open("/proc/%s/comm" % name) as f:
                comm = f.read().strip()
        except OSError:
            continue
        if comm.startswith(("WebKit", "surf", "pelun-email")):
            found.append(int(name))
    return found


def one_run(kind, argv_for, extra_env, run_id, settle, size=None):
    address = PANEL + "&bench=" + run_id
    # Processes of an earlier run that still map the same libraries would lower this run's
    # PSS (shared pages are divided among their users), so wait until they are gone.
    e2e.wait_until(lambda: not other_web_processes(set()), timeout=20,
                   what="the processes of the previous run to end")
    root = tempfile.mkdtemp(prefix="pelun-bench-")
    env = fresh_folders(root)
    env.update(extra_env)
    for name in ("LANGUAGE", "LC_ALL", "LC_MESSAGES"):
        env[name] = None
    env["LANG"] = "C.UTF-8"
    try:
        started = time.time()
        with e2e.start_program(argv_for(address), env=env, recorders=False) as program:
            found = e2e.wait_for_report(
                lambda b: b.get("test") == "boot" and b.get("href", "").endswith("bench=" + run_id),
                timeout=60)
            first_script = found["body"]["early"]["t"] / 1000.0
            if size is not None:
                resize_window(e2e.find_window(pid=program.pid), *size)
            time.sleep(settle)
            pss = tree_pss_kib(program.pid)
            tree = set([program.pid] + e2e.descendants(program.pid))
            if other_web_processes(tree):
                print("warning: other web processes alive during the reading", flush=True)
        return first_script - started, pss
    finally:
        shutil.rmtree(root, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--shell", required=True, help="the pelun-email binary")
    parser.add_argument("--surf", default=shutil.which("surf") or "/usr/bin/surf")
    parser.add_argument("--runs", type=int, default=9, help="runs of each program (at least 7)")
    parser.add_argument("--keep-surf-size", action="store_true",
                        help="leave surf's window at its own default size")
    parser.add_argument("--settle", type=float, default=1.5,
                        help="seconds between the page's report and the memory reading")
    args = parser.parse_args()
    if not e2e.in_test_env():
        sys.exit("run this inside scripts/test-env")
    if args.runs < 7:
        sys.exit("--runs must be at least 7")
    programs = {
        "shell": (lambda address: [args.shell, address], {}, None),
        "surf": (lambda address: [args.surf, address], SURF_ENV,
                 None if args.keep_surf_size else SHELL_SIZE),
    }
    results = {kind: {"time": [], "pss": [], "roles": []} for kind in programs}
    for i in range(args.runs):
        # Each program goes first in every other pair, so that neither always runs right after
        # the other (warm caches, a page the other left being freed).
        order = list(programs) if i % 2 == 0 else list(reversed(list(programs)))
        for kind in order:
            argv_for, extra_env, size = programs[kind]
            e2e.reset()
            seconds, roles = one_run(kind, argv_for, extra_env, "%s-%d" % (kind, i), args.settle,
                                     size)
            pss = sum(roles.values())
            results[kind]["time"].append(seconds)
            results[kind]["pss"].append(pss)
            results[kind]["roles"].append(roles)
            print("run %d %-5s  first script after %7.1f ms  tree PSS %8.1f MiB"
                  "  (program %.1f, network %.1f, web %.1f)"
                  % (i + 1, kind, seconds * 1000, pss / 1024, roles["program"] / 1024,
                     roles["network"] / 1024, roles["web"] / 1024), flush=True)
    median = {kind: {m: statistics.median(r[m]) for m in ("time", "pss")}
              for kind, r in results.items()}
    t_ratio = median["shell"]["time"] / median["surf"]["time"]
    m_ratio = median["shell"]["pss"] / median["surf"]["pss"]
    print()
    print("median of %d runs each; surf's window %s" % (
        args.runs, "at its own size" if args.keep_surf_size else "at the shell's 1280 by 800"))
    print("time to first page script: shell %.1f ms, surf %.1f ms, shell / surf = %.3f (goal <= 1.0)"
          % (median["shell"]["time"] * 1000, median["surf"]["time"] * 1000, t_ratio))
    print("PSS of the process tree:   shell %.1f MiB, surf %.1f MiB, shell / surf = %.3f (goal <= 1.0)"
          % (median["shell"]["pss"] / 1024, median["surf"]["pss"] / 1024, m_ratio))
    for role in ("program", "network", "web"):
        print("  %-8s median PSS: shell %.1f MiB, surf %.1f MiB" % (
            role, statistics.median(r[role] for r in results["shell"]["roles"]) / 1024,
            statistics.median(r[role] for r in results["surf"]["roles"]) / 1024))


if __name__ == "__main__":
    main()

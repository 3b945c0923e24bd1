#!/usr/bin/env python3
"""Second-start hand-over: how long a `kestrovane URL` started while the
program runs takes to pass its URL to the running instance.

One instance runs for the whole series, started by the launcher, on a virtual
display with a private session bus, fresh XDG folders and the local stand-in
service. Each run then starts one second process with
`kestrovane://auth?token=tN` and measures from its start to

  exit:    the second process's exit. The hand-over is its only work, and
           GApplication flushes the Open call to the bus before it returns, so
           this is when the URL has left for the running instance;
  request: the stand-in receiving `GET /app/desktop-auth?token=tN`, the
           running instance's answer to the URL (polled every 5 ms, so late
           by up to one poll plus a local round trip).

Three kinds of second process, alternating run by run:

  launcher: the program's `kestrovane` (GIO only, hands over or execs the GUI);
  gio:      kv_gio_handover, a bare GApplication with the same id: the floor;
  gui:      `kestrovane-gui URL`, which loads GTK and WebKit before handing
            over: what a second start cost before the launcher.

Target: the launcher's median exit time within 1.10x of the GIO-only one. The
figures are reported, never enforced: the exit status is 0 either way.

The stand-in's port is compiled into the program, so unless --no-netns is
given the script runs itself in a private network namespace (needs root).

    python3 bench/handover/handover_bench.py --launcher B/src/kestrovane \\
        --gui B/src/kestrovane-gui --gio B/bench/handover/kv_gio_handover \\
        --standin B/tools/kestrovane-standin [--runs 15] [--json FILE|-]
"""

import argparse
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import threading
import time

_repo = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path[:0] = [os.path.join(_repo, "bench"), os.path.join(_repo, "tests", "support")]
from benchlib import load_average, median, turn, write_json  # noqa: E402
from kvproc import stop_tree  # noqa: E402
from kvsession import SESSION_COMMAND, fresh_env  # noqa: E402
from kvstandin import Standin  # noqa: E402
from kvwait import wait_until  # noqa: E402

POLL_SECONDS = 0.005
TIMEOUT = 30.0
RATIO_TARGET = 1.10
KINDS = ("launcher", "gio", "gui")
STANDIN_TIMEOUT = 10.0


# ---- processes and the stand-in ---------------------------------------------------


def wait_for(predicate, what):
    return wait_until(predicate, TIMEOUT, POLL_SECONDS, what)


def name_has_owner(identifier):
    out = subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                          "--object-path", "/org/freedesktop/DBus", "--method",
                          "org.freedesktop.DBus.NameHasOwner", identifier],
                         capture_output=True, text=True).stdout
    return out.strip() == "(true,)"


# ---- one series ---------------------------------------------------------------------


def one_handover(binary, token, env, standin):
    """Starts binary with a sign-in link; returns (exit s, request s, status)."""
    standin.reset()
    exited = {}
    start = time.monotonic()
    proc = subprocess.Popen([binary, f"kestrovane://auth?token={token}"], env=env,
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)

    def wait():
        exited["status"] = proc.wait()
        exited["at"] = time.monotonic()

    waiter = threading.Thread(target=wait)
    waiter.start()
    query = f"token={token}"
    try:
        wait_for(lambda: standin.has_request("/app/desktop-auth", query),
                 f"the stand-in to see token {token}")
        received = time.monotonic()
    finally:
        waiter.join(TIMEOUT)
        if waiter.is_alive():
            stop_tree(proc)
            waiter.join()
    return exited["at"] - start, received - start, exited["status"]


def run_series(args):
    folder = tempfile.mkdtemp(prefix="kv-handover-")
    env = fresh_env(folder)
    env.setdefault("GSK_RENDERER", "cairo")
    binaries = {"launcher": args.launcher, "gio": args.gio, "gui": args.gui}

    standin = Standin(args.standin, log_path=os.path.join(folder, "standin.log"),
                      timeout=STANDIN_TIMEOUT)
    log = open(os.path.join(folder, "kestrovane.log"), "wb")
    primary = None
    runs = []
    try:
        if name_has_owner(args.identifier):
            raise RuntimeError(f"{args.identifier} is already owned on this bus")
        primary = subprocess.Popen([args.launcher], env=env, stdin=subprocess.DEVNULL,
                                   stdout=log, stderr=log)
        wait_for(lambda: standin.has_request("/app"), "the running instance's page")
        wait_for(lambda: name_has_owner(args.identifier), "the instance's bus name")
        # One unmeasured hand-over of each kind brings their files into the
        # page cache, so that the first measured kind is not the one to pay.
        for kind in KINDS:
            one_handover(binaries[kind], f"warm-{kind}", env, standin)
        n = 0
        for i in range(args.runs):
            # Rotating the order spreads any after-effect of one kind on the
            # next evenly over the three.
            for kind in turn(KINDS, i):
                n += 1
                exit_s, request_s, status = one_handover(binaries[kind], f"t{n}", env, standin)
                runs.append({"kind": kind, "token": f"t{n}", "exit_ms": exit_s * 1e3,
                             "request_ms": request_s * 1e3, "status": status})
                if primary.poll() is not None:
                    raise RuntimeError("the running instance ended during the series")
                time.sleep(args.pause)
    finally:
        if primary:
            stop_tree(primary)
        standin.stop()
        log.close()
        if args.keep_logs:
            print(f"logs kept in {folder}", file=sys.stderr)
        else:
            shutil.rmtree(folder, ignore_errors=True)
    return runs


def summarise(runs):
    summary = {}
    for kind in KINDS:
        mine = [r for r in runs if r["kind"] == kind]
        summary[kind] = {
            "runs": len(mine),
            "failed": sum(1 for r in mine if r["status"] != 0),
            "exit_ms": median(r["exit_ms"] for r in mine),
            "request_ms": median(r["request_ms"] for r in mine),
            "exit_min_ms": min(r["exit_ms"] for r in mine),
            "exit_max_ms": max(r["exit_ms"] for r in mine),
        }
    summary["ratio_exit"] = summary["launcher"]["exit_ms"] / summary["gio"]["exit_ms"]
    summary["ratio_request"] = summary["launcher"]["request_ms"] / summary["gio"]["request_ms"]
    return summary


def print_table(summary):
    print(f"load average {load_average():.2f}")
    print(f"{'second start':<12} {'runs':>5} {'failed':>6} {'exit (median)':>14} "
          f"{'exit min-max':>15} {'request (median)':>17}")
    for kind in KINDS:
        s = summary[kind]
        print(f"{kind:<12} {s['runs']:>5} {s['failed']:>6} {s['exit_ms']:>11.1f} ms "
              f"{s['exit_min_ms']:>6.1f}-{s['exit_max_ms']:<6.1f}ms {s['request_ms']:>14.1f} ms")
    verdict = "within" if summary["ratio_exit"] <= RATIO_TARGET else "OVER"
    print(f"launcher / gio: exit {summary['ratio_exit']:.2f}x ({verdict} the {RATIO_TARGET}x "
          f"target), request {summary['ratio_request']:.2f}x")


# ---- entry ------------------------------------------------------------------------------


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--launcher", required=True, help="the program's kestrovane")
    parser.add_argument("--gui", required=True, help="kestrovane-gui")
    parser.add_argument("--gio", required=True, help="kv_gio_handover")
    parser.add_argument("--standin", required=True, help="kestrovane-standin")
    parser.add_argument("--identifier", default="com.kestrovane.desktop")
    parser.add_argument("--runs", type=int, default=15, help="hand-overs of each kind (15)")
    parser.add_argument("--pause", type=float, default=0.2, help="seconds between runs")
    parser.add_argument("--json", metavar="FILE", help="write every run and the medians; - for stdout")
    parser.add_argument("--keep-logs", action="store_true")
    parser.add_argument("--no-netns", action="store_true",
                        help="share the machine's network (the port may then be taken)")
    parser.add_argument("--inner", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.runs < 1:
        parser.error("--runs must be at least 1")

    if not args.inner:
        # Display, bus and (unless refused) network are private to this series.
        inner = [sys.executable, os.path.abspath(__file__), *sys.argv[1:], "--inner"]
        command = SESSION_COMMAND + inner
        if not args.no_netns:
            command = ["unshare", "-n", "sh", "-c",
                       "ip link set lo up && exec " + shlex.join(command)]
        return subprocess.run(command).returncode

    runs = run_series(args)
    summary = summarise(runs)
    print_table(summary)
    if args.json:
        write_json({"runs": runs, "summary": summary}, args.json)
    return 0


if __name__ == "__main__":
    sys.exit(main())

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

Target: the launcher's median exit time within 1.5x of the GIO-only one. The
figures are reported, never enforced: the exit status is 0 either way.

The stand-in's port is compiled into the program, so unless --no-netns is
given the script runs itself in a private network namespace (needs root).

    python3 bench/handover/handover_bench.py --launcher B/src/kestrovane \\
        --gui B/src/kestrovane-gui --gio B/bench/handover/kv_gio_handover \\
        --standin B/tools/kestrovane-standin [--runs 15] [--json FILE|-]
"""

import argparse
import json
import os
import re
import select
import shlex
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

PORT = 47613  # compiled into the program's development build
POLL_SECONDS = 0.005
TIMEOUT = 30.0
RATIO_TARGET = 1.5
KINDS = ("launcher", "gio", "gui")
XVFB_ARGS = ["xvfb-run", "-a", "-s", "-screen 0 1920x1200x24", "dbus-run-session", "--"]


# ---- processes -------------------------------------------------------------------


def descendants(root):
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", "rb") as f:
                stat = f.read().decode("utf-8", "replace")
        except OSError:
            continue
        ppid = int(stat[stat.rfind(")") + 2:].split()[1])
        children.setdefault(ppid, []).append(int(entry))
    found, stack = [], [root]
    while stack:
        for child in children.get(stack.pop(), []):
            found.append(child)
            stack.append(child)
    return found


def stop_tree(proc):
    family = descendants(proc.pid)
    if proc.poll() is None:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(5)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
    for pid in family:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


def wait_for(predicate, what, timeout=TIMEOUT, interval=POLL_SECONDS):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise TimeoutError(f"timed out waiting for {what}")
        time.sleep(interval)


# ---- the stand-in ----------------------------------------------------------------------


class Standin:
    def __init__(self, binary, log):
        self.proc = subprocess.Popen([binary, "--port", str(PORT)], stdout=subprocess.PIPE,
                                     stderr=log)
        ready, _, _ = select.select([self.proc.stdout], [], [], 10)
        line = self.proc.stdout.readline().decode("utf-8", "replace").strip() if ready else ""
        if not re.fullmatch(rf"listening on http://127\.0\.0\.1:{PORT}", line):
            stop_tree(self.proc)
            raise RuntimeError(f"stand-in did not start: {line!r}")

    def _call(self, method, path, body=None):
        request = urllib.request.Request(f"http://127.0.0.1:{PORT}{path}", data=body,
                                         method=method)
        with urllib.request.urlopen(request, timeout=10) as response:
            return response.read()

    def requests(self):
        return json.loads(self._call("GET", "/__requests"))

    def reset(self):
        self._call("POST", "/__reset", b"")

    def has_request(self, path, query=None):
        return any(r["method"] == "GET" and r["path"] == path
                   and (query is None or r["query"] == query) for r in self.requests())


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
    env = dict(os.environ)
    for name in ("home", "data", "config", "cache", "runtime"):
        os.makedirs(os.path.join(folder, name), mode=0o700)
    env.update(HOME=os.path.join(folder, "home"), XDG_DATA_HOME=os.path.join(folder, "data"),
               XDG_CONFIG_HOME=os.path.join(folder, "config"),
               XDG_CACHE_HOME=os.path.join(folder, "cache"),
               XDG_RUNTIME_DIR=os.path.join(folder, "runtime"))
    env.setdefault("GSK_RENDERER", "cairo")
    binaries = {"launcher": args.launcher, "gio": args.gio, "gui": args.gui}

    log = open(os.path.join(folder, "standin.log"), "wb")
    standin = Standin(args.standin, log)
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
            for kind in KINDS[i % 3:] + KINDS[:i % 3]:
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
        stop_tree(standin.proc)
        standin.proc.stdout.close()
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
            "exit_ms": statistics.median(r["exit_ms"] for r in mine),
            "request_ms": statistics.median(r["request_ms"] for r in mine),
            "exit_min_ms": min(r["exit_ms"] for r in mine),
            "exit_max_ms": max(r["exit_ms"] for r in mine),
        }
    summary["ratio_exit"] = summary["launcher"]["exit_ms"] / summary["gio"]["exit_ms"]
    summary["ratio_request"] = summary["launcher"]["request_ms"] / summary["gio"]["request_ms"]
    return summary


def print_table(summary):
    print(f"load average {os.getloadavg()[0]:.2f}")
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
        command = XVFB_ARGS + inner
        if not args.no_netns:
            command = ["unshare", "-n", "sh", "-c",
                       "ip link set lo up && exec " + shlex.join(command)]
        return subprocess.run(command).returncode

    runs = run_series(args)
    summary = summarise(runs)
    print_table(summary)
    if args.json:
        text = json.dumps({"runs": runs, "summary": summary}, indent=2)
        if args.json == "-":
            print(text)
        else:
            with open(args.json, "w") as f:
                f.write(text + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())

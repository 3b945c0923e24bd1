#!/usr/bin/env python3
"""Start-up time and memory of the program against a bare WebKitGTK window.

Both load the same page from the local stand-in service, alternating run by
run so that load on the machine falls on both alike. Every run gets its own
virtual display, its own session bus and fresh XDG folders, as a first start
does.

Start-up is the time from exec to the stand-in receiving the page's report of
its load event ("exec -> first load finished"). The stand-in is polled every
10 ms, so a figure is late by up to one poll plus one local HTTP round trip;
the page's own load-event clock (Date.now(), whole milliseconds) is kept too.

Memory is taken one second after the load: the sum of PSS over the process and
every descendant (WebKit's web process sits behind bwrap, so the whole process
tree is walked), and the UI process alone. PSS divides shared library pages
among every process mapping them, other people's WebKit programs included, so
on a shared machine it and the tree's USS (private pages) drift with their
work; RSS, reported beside them, does not.

Usage (from the repository root, after building kestrovane, kv_bare_window and
kestrovane-standin in build-bench):

    python3 bench/startup/startup_bench.py [--runs N] [--renderer default --renderer cairo]
                                           [--json FILE|-]
"""

import argparse
import json
import os
import re
import select
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request

PORT = 47613  # compiled into the program's development build
PAGE_PATH = "/app?client=desktop"
POLL_SECONDS = 0.010
LOAD_TIMEOUT = 60.0
XVFB_ARGS = ["xvfb-run", "-a", "-s", "-screen 0 1920x1200x24", "dbus-run-session", "--"]

# Targets: the program may cost at most this much over the bare window.
STARTUP_RATIO_TARGET = 1.10
MEMORY_DIFF_TARGET_MIB = 10.0

KINDS = ("program", "bare")


# ---- processes and memory ---------------------------------------------------------


def parent_map():
    parents = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", "rb") as f:
                stat = f.read().decode("utf-8", "replace")
        except OSError:
            continue
        # The name may hold spaces and parentheses: split after the last ')'.
        parents[int(entry)] = int(stat[stat.rfind(")") + 2:].split()[1])
    return parents


def descendants(root):
    children = {}
    for pid, ppid in parent_map().items():
        children.setdefault(ppid, []).append(pid)
    found, stack = [], [root]
    while stack:
        for child in children.get(stack.pop(), []):
            found.append(child)
            stack.append(child)
    return found


def process_name(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return "?"


def memory_kib(pid):
    """{pss, rss, uss} in KiB and where they came from. Without smaps_rollup
    all three are RSS."""
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            text = f.read()
        field = lambda name: int(re.search(rf"^{name}:\s+(\d+) kB", text, re.M).group(1))
        return {"pss_kib": field("Pss"), "rss_kib": field("Rss"),
                "uss_kib": field("Private_Clean") + field("Private_Dirty"), "source": "smaps"}
    except (OSError, AttributeError):
        pass
    try:
        with open(f"/proc/{pid}/status") as f:
            match = re.search(r"^VmRSS:\s+(\d+) kB", f.read(), re.M)
        rss = int(match.group(1)) if match else 0  # kernel threads and zombies have none
        return {"pss_kib": rss, "rss_kib": rss, "uss_kib": rss, "source": "status"}
    except OSError:
        return {"pss_kib": 0, "rss_kib": 0, "uss_kib": 0, "source": "gone"}


def process_tree_memory(root):
    processes = []
    for pid in [root, *descendants(root)]:
        processes.append({"pid": pid, "name": process_name(pid), **memory_kib(pid)})
    return processes


def maps_webkit(pid):
    try:
        with open(f"/proc/{pid}/maps") as f:
            return any("libwebkitgtk-" in line or "libjavascriptcoregtk-" in line for line in f)
    except OSError:
        return False


def other_webkit_processes(ours):
    """Processes outside our tree that map WebKit (other people's runs of any
    WebKit program): they share library pages with ours and so lower our PSS
    and USS, which is why RSS is reported next to them."""
    ours = set(ours)
    return sum(1 for pid in parent_map() if pid not in ours and maps_webkit(pid))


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


# ---- the stand-in -----------------------------------------------------------------


def standin_call(method, path, body=None):
    request = urllib.request.Request(f"http://127.0.0.1:{PORT}{path}", data=body, method=method)
    with urllib.request.urlopen(request, timeout=5) as response:
        return response.read()


def port_in_use():
    with socket.socket() as s:
        return s.connect_ex(("127.0.0.1", PORT)) == 0


def start_standin(binary, pages, log_path):
    # The program's origin is compiled in, so the port cannot move: wait for
    # another user of it (an end-to-end run) to finish rather than measure
    # against someone else's service.
    deadline = time.monotonic() + 300
    while port_in_use():
        if time.monotonic() > deadline:
            sys.exit(f"port {PORT} stayed busy; is another stand-in running?")
        print(f"port {PORT} busy, waiting…", file=sys.stderr)
        time.sleep(5)
    log = open(log_path, "wb")
    proc = subprocess.Popen([binary, "--port", str(PORT), "--pages", pages],
                            stdout=subprocess.PIPE, stderr=log)
    ready, _, _ = select.select([proc.stdout], [], [], 10)
    line = proc.stdout.readline().decode("utf-8", "replace").strip() if ready else ""
    if not line.startswith("listening on"):
        proc.kill()
        sys.exit(f"stand-in did not start ({line!r}); see {log_path}")
    return proc


# ---- one run (inside its own display and session bus) ----------------------------


def load_report(reports):
    for report in reports:
        if report.get("kind") == "load" and report.get("page") == "app":
            return report
    return None


def one_run(args):
    """Starts one process, waits for its page load, measures, ends it."""
    url = f"http://127.0.0.1:{PORT}{PAGE_PATH}"
    command = [args.binary] if args.kind == "program" else [args.binary, args.folder, url]
    standin_call("POST", "/__reset", b"")
    out = open(os.path.join(args.folder, f"{args.kind}.log"), "wb")
    wall_start = time.time()
    start = time.monotonic()
    proc = subprocess.Popen(command, stdout=out, stderr=subprocess.STDOUT,
                            stdin=subprocess.DEVNULL)
    result = {"kind": args.kind, "ok": False}
    try:
        report = None
        while report is None:
            elapsed = time.monotonic() - start
            if proc.poll() is not None:
                result["error"] = f"exited with status {proc.returncode} before the load"
                return result
            if elapsed > LOAD_TIMEOUT:
                result["error"] = f"no load report within {LOAD_TIMEOUT:.0f} s"
                return result
            report = load_report(json.loads(standin_call("GET", "/__reports")))
            if report is None:
                time.sleep(POLL_SECONDS)
        result["startup_s"] = time.monotonic() - start
        # The page stamps its report at the load event; same clock as wall_start.
        result["page_load_event_s"] = report["at"] / 1000.0 - wall_start
        result["shell_flag"] = report.get("shellFlag")
        time.sleep(args.settle)
        processes = process_tree_memory(proc.pid)
        result["processes"] = processes
        result["ui_pss_kib"] = processes[0]["pss_kib"]
        result["total_pss_kib"] = sum(p["pss_kib"] for p in processes)
        result["total_rss_kib"] = sum(p["rss_kib"] for p in processes)
        result["total_uss_kib"] = sum(p["uss_kib"] for p in processes)
        result["other_webkit_processes"] = other_webkit_processes(p["pid"] for p in processes)
        result["ok"] = True
        return result
    finally:
        stop_tree(proc)
        out.close()


# ---- the series -------------------------------------------------------------------


def run_once(kind, binary, renderer, settle, keep_logs):
    root = tempfile.mkdtemp(prefix=f"kv-startup-{kind}-")
    env = dict(os.environ)
    for name in ("home", "data", "config", "cache", "runtime"):
        os.makedirs(os.path.join(root, name), mode=0o700)
    env.update(HOME=os.path.join(root, "home"), XDG_DATA_HOME=os.path.join(root, "data"),
               XDG_CONFIG_HOME=os.path.join(root, "config"),
               XDG_CACHE_HOME=os.path.join(root, "cache"),
               XDG_RUNTIME_DIR=os.path.join(root, "runtime"))
    # Same renderer for both; "default" lets GTK choose, as a user's start does.
    env.pop("GSK_RENDERER", None)
    if renderer != "default":
        env["GSK_RENDERER"] = renderer
    result_path = os.path.join(root, "result.json")
    inner = [sys.executable, os.path.abspath(__file__), "--one-run", kind, "--binary", binary,
             "--folder", os.path.join(root, "bare"), "--settle", str(settle),
             "--result", result_path]
    os.makedirs(os.path.join(root, "bare"))
    session = subprocess.run(XVFB_ARGS + inner, env=env, stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE, timeout=LOAD_TIMEOUT + 60)
    try:
        with open(result_path) as f:
            result = json.load(f)
    except (OSError, ValueError):
        result = {"kind": kind, "ok": False,
                  "error": "run left no result: " + session.stderr.decode("utf-8", "replace")[-500:]}
    if result["ok"] and not keep_logs:
        shutil.rmtree(root, ignore_errors=True)
    else:
        result["folder"] = root
    return result


def median(values):
    return statistics.median(values) if values else float("nan")


def summarise(results):
    summary = {}
    for kind in KINDS:
        ok = [r for r in results if r["kind"] == kind and r["ok"]]
        summary[kind] = {
            "runs": len(ok),
            "failed": sum(1 for r in results if r["kind"] == kind and not r["ok"]),
            "startup_s": median([r["startup_s"] for r in ok]),
            "startup_min_s": min((r["startup_s"] for r in ok), default=float("nan")),
            "startup_max_s": max((r["startup_s"] for r in ok), default=float("nan")),
            "page_load_event_s": median([r["page_load_event_s"] for r in ok]),
            "total_pss_mib": median([r["total_pss_kib"] / 1024 for r in ok]),
            "total_rss_mib": median([r["total_rss_kib"] / 1024 for r in ok]),
            "total_uss_mib": median([r["total_uss_kib"] / 1024 for r in ok]),
            "other_webkit_processes": median([r["other_webkit_processes"] for r in ok]),
            "ui_pss_mib": median([r["ui_pss_kib"] / 1024 for r in ok]),
            "processes": median([len(r["processes"]) for r in ok]),
        }
    p, b = summary["program"], summary["bare"]
    summary["startup_ratio"] = p["startup_s"] / b["startup_s"]
    summary["page_load_event_ratio"] = p["page_load_event_s"] / b["page_load_event_s"]
    summary["memory_diff_mib"] = p["total_pss_mib"] - b["total_pss_mib"]
    summary["ui_memory_diff_mib"] = p["ui_pss_mib"] - b["ui_pss_mib"]
    summary["uss_diff_mib"] = p["total_uss_mib"] - b["total_uss_mib"]
    summary["rss_diff_mib"] = p["total_rss_mib"] - b["total_rss_mib"]
    # The two runs of a pair ran back to back, under much the same load.
    pairs = {}
    for r in results:
        if r["ok"]:
            pairs.setdefault(r["pair"], {})[r["kind"]] = r
    pairs = [pair for pair in pairs.values() if len(pair) == 2]
    summary["paired_startup_ratio"] = median(
        [q["program"]["startup_s"] / q["bare"]["startup_s"] for q in pairs])
    summary["paired_memory_diff_mib"] = median(
        [(q["program"]["total_pss_kib"] - q["bare"]["total_pss_kib"]) / 1024 for q in pairs])
    return summary


def verdict(ok):
    return "within" if ok else "OVER"


def print_table(renderer, summary, load):
    p, b = summary["program"], summary["bare"]
    print(f"\nGSK_RENDERER={renderer}: {p['runs']} + {b['runs']} runs "
          f"(failed {p['failed']} + {b['failed']}), load average {load[0]:.2f} -> {load[1]:.2f}")
    rows = [
        ("exec -> load report (s)", "startup_s", "{:.3f}"),
        ("  fastest (s)", "startup_min_s", "{:.3f}"),
        ("  slowest (s)", "startup_max_s", "{:.3f}"),
        ("exec -> page load event (s)", "page_load_event_s", "{:.3f}"),
        ("total PSS (MiB)", "total_pss_mib", "{:.1f}"),
        ("total USS (MiB)", "total_uss_mib", "{:.1f}"),
        ("total RSS (MiB)", "total_rss_mib", "{:.1f}"),
        ("UI process PSS (MiB)", "ui_pss_mib", "{:.1f}"),
        ("processes in the tree", "processes", "{:.0f}"),
        ("other processes mapping WebKit", "other_webkit_processes", "{:.0f}"),
    ]
    print(f"  {'median':<30}{'program':>10}{'bare':>10}")
    for label, key, fmt in rows:
        print(f"  {label:<30}{fmt.format(p[key]):>10}{fmt.format(b[key]):>10}")
    ratio, diff = summary["startup_ratio"], summary["memory_diff_mib"]
    print(f"  start-up program/bare {ratio:.3f}x (target <= {STARTUP_RATIO_TARGET:.2f}x: "
          f"{verdict(ratio <= STARTUP_RATIO_TARGET)}); by the page's clock "
          f"{summary['page_load_event_ratio']:.3f}x; median of pairs "
          f"{summary['paired_startup_ratio']:.3f}x")
    print(f"  memory program-bare {diff:+.1f} MiB PSS (target <= +{MEMORY_DIFF_TARGET_MIB:.0f} MiB: "
          f"{verdict(diff <= MEMORY_DIFF_TARGET_MIB)}); UI process alone "
          f"{summary['ui_memory_diff_mib']:+.1f} MiB; USS {summary['uss_diff_mib']:+.1f} MiB, "
          f"RSS {summary['rss_diff_mib']:+.1f} MiB; median of pairs "
          f"{summary['paired_memory_diff_mib']:+.1f} MiB PSS")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    repo = os.path.dirname(os.path.dirname(here))
    build = os.path.join(repo, "build-bench")
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--program", default=os.path.join(build, "src", "kestrovane"))
    parser.add_argument("--bare", default=os.path.join(build, "bench", "startup", "kv_bare_window"))
    parser.add_argument("--standin",
                        default=os.path.join(build, "tools", "standin", "kestrovane-standin"))
    parser.add_argument("--pages", default=os.path.join(repo, "tests", "e2e", "pages"))
    parser.add_argument("--runs", type=int, default=7, help="runs of each (default 7)")
    parser.add_argument("--renderer", action="append", choices=("default", "cairo", "gl", "ngl"),
                        help="GSK_RENDERER for both, one series each (default: GTK's choice)")
    parser.add_argument("--settle", type=float, default=1.0, help="seconds after load (default 1)")
    parser.add_argument("--pause", type=float, default=0.5, help="seconds between runs")
    parser.add_argument("--json", metavar="FILE", help="write every run and the medians; - for stdout")
    parser.add_argument("--keep-logs", action="store_true", help="keep each run's folder")
    # Internal: one measured run inside its own display and session bus.
    parser.add_argument("--one-run", choices=KINDS, dest="kind", help=argparse.SUPPRESS)
    parser.add_argument("--binary", help=argparse.SUPPRESS)
    parser.add_argument("--folder", help=argparse.SUPPRESS)
    parser.add_argument("--result", help=argparse.SUPPRESS)
    args = parser.parse_args()

    if args.kind:
        result = one_run(args)
        with open(args.result, "w") as f:
            json.dump(result, f)
        return 0

    for path in (args.program, args.bare, args.standin, args.pages):
        if not os.path.exists(path):
            sys.exit(f"missing {path}: build kestrovane, kv_bare_window and kestrovane-standin")
    for tool in ("xvfb-run", "dbus-run-session"):
        if not shutil.which(tool):
            sys.exit(f"{tool} not found")
    renderers = args.renderer or ["default"]
    binaries = {"program": os.path.abspath(args.program), "bare": os.path.abspath(args.bare)}

    log_dir = tempfile.mkdtemp(prefix="kv-startup-standin-")
    standin = start_standin(args.standin, args.pages, os.path.join(log_dir, "standin.log"))
    output = {"poll_interval_s": POLL_SECONDS, "settle_s": args.settle, "series": {}}
    try:
        for renderer in renderers:
            results = []
            load_before = os.getloadavg()[0]
            for i in range(args.runs):
                # Alternate which goes first so drift in load falls on both.
                for kind in (KINDS if i % 2 == 0 else KINDS[::-1]):
                    result = run_once(kind, binaries[kind], renderer, args.settle, args.keep_logs)
                    result["load_average"] = os.getloadavg()[0]
                    result["pair"] = i
                    results.append(result)
                    shown = (f"{result['startup_s']:.3f} s, {result['total_pss_kib'] / 1024:.0f} MiB"
                             if result["ok"] else f"failed: {result['error']} ({result['folder']})")
                    print(f"[{renderer} {i + 1}/{args.runs}] {kind:<7} {shown}", file=sys.stderr)
                    time.sleep(args.pause)
            load = (load_before, os.getloadavg()[0])
            if not all(any(r["ok"] and r["kind"] == k for r in results) for k in KINDS):
                print(f"\nGSK_RENDERER={renderer}: no successful runs of one of the two")
                output["series"][renderer] = {"runs": results}
                continue
            summary = summarise(results)
            print_table(renderer, summary, load)
            output["series"][renderer] = {"summary": summary, "load_average": load,
                                          "runs": results}
    finally:
        standin.terminate()
        standin.wait()
        shutil.rmtree(log_dir, ignore_errors=True)

    if args.json:
        text = json.dumps(output, indent=2)
        if args.json == "-":
            print(text)
        else:
            with open(args.json, "w") as f:
                f.write(text + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())

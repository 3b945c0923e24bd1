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

The "unset" series starts every program with no renderer variable at all, as
a user's start does, and sets the program beside the bare window on GTK's
default renderer, the bare window on cairo, and `chromium --app` when
Chromium is installed.

Usage (from the repository root, after building kestrovane, kv_bare_window and
kestrovane-standin in build-bench):

    python3 bench/startup/startup_bench.py [--runs N] [--renderer unset --renderer cairo]
                                           [--json FILE|-]
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

_repo = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path[:0] = [os.path.join(_repo, "bench"), os.path.join(_repo, "tests", "support")]
from benchlib import (PORT, add_paired_options, every_kind_ok, load_average,  # noqa: E402
                      median, other_webkit_processes, reset_standin, run_in_session,
                      save_result, set_renderer, standin_reports, start_standin, turn,
                      write_json)
from kvproc import process_tree_memory, stop_tree  # noqa: E402
from kvsession import fresh_env, require_tools  # noqa: E402

PAGE_PATH = "/app?client=desktop"
POLL_SECONDS = 0.010
LOAD_TIMEOUT = 60.0

# Targets against the bare window on the same renderer (and, with no
# renderer variable, on cairo): no slower, at most this much more memory.
STARTUP_RATIO_TARGET = 1.00
MEMORY_DIFF_TARGET_MIB = 5.0
# Targets against Chromium's app window.
CHROMIUM_STARTUP_RATIO_TARGET = 0.85
CHROMIUM_MEMORY_RATIO_TARGET = 0.95

# Every kind of run; a series uses some of them.
KINDS = ("program", "bare", "bare-cairo", "chromium")
# GSK_RENDERER of a kind that sets its own whatever the series.
OWN_RENDERER = {"bare-cairo": "cairo"}


# ---- one run (inside its own display and session bus) ----------------------------


def load_report(reports):
    for report in reports:
        if report.get("kind") == "load" and report.get("page") == "app":
            return report
    return None


def one_run(args):
    """Starts one process, waits for its page load, measures, ends it."""
    url = f"http://127.0.0.1:{PORT}{PAGE_PATH}"
    if args.kind == "program":
        command = [args.binary]
    elif args.kind == "chromium":
        command = [args.binary, f"--app={url}", f"--user-data-dir={args.folder}",
                   "--no-first-run", "--no-default-browser-check", "--password-store=basic"]
        if os.geteuid() == 0:
            command.append("--no-sandbox")  # Chromium refuses root otherwise
    else:
        command = [args.binary, args.folder, url]
    reset_standin()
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
            report = load_report(standin_reports())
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
    env = fresh_env(root)
    set_renderer(env, OWN_RENDERER.get(kind, renderer))
    result_path = os.path.join(root, "result.json")
    inner = [sys.executable, os.path.abspath(__file__), "--one-run", kind, "--binary", binary,
             "--folder", os.path.join(root, "bare"), "--settle", str(settle),
             "--result", result_path]
    os.makedirs(os.path.join(root, "bare"))
    return run_in_session(kind, inner, env, root, result_path, LOAD_TIMEOUT + 60, keep_logs)


def kind_summary(results, kind):
    ok = [r for r in results if r["kind"] == kind and r["ok"]]
    return {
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


def paired(results, a, b, value):
    """value(run a, run b) over the pairs in which both ran back to back."""
    grouped = {}
    for r in results:
        if r["ok"]:
            grouped.setdefault(r["pair"], {})[r["kind"]] = r
    return median([value(g[a], g[b]) for g in grouped.values() if a in g and b in g])


def comparison(results, summary, other):
    p, o = summary["program"], summary[other]
    return {
        "startup_ratio": p["startup_s"] / o["startup_s"],
        "page_load_event_ratio": p["page_load_event_s"] / o["page_load_event_s"],
        "memory_diff_mib": p["total_pss_mib"] - o["total_pss_mib"],
        "memory_ratio": p["total_pss_mib"] / o["total_pss_mib"],
        "ui_memory_diff_mib": p["ui_pss_mib"] - o["ui_pss_mib"],
        "uss_diff_mib": p["total_uss_mib"] - o["total_uss_mib"],
        "rss_diff_mib": p["total_rss_mib"] - o["total_rss_mib"],
        "paired_startup_ratio": paired(results, "program", other,
                                       lambda x, y: x["startup_s"] / y["startup_s"]),
        "paired_memory_diff_mib": paired(
            results, "program", other,
            lambda x, y: (x["total_pss_kib"] - y["total_pss_kib"]) / 1024),
    }


def summarise(results, kinds):
    summary = {kind: kind_summary(results, kind) for kind in kinds}
    summary["compared"] = {other: comparison(results, summary, other)
                           for other in kinds if other != "program"}
    return summary


def verdict(ok):
    return "within" if ok else "OVER"


def series_label(renderer):
    return "no renderer variable" if renderer == "unset" else f"GSK_RENDERER={renderer}"


def print_table(renderer, kinds, summary, load):
    runs = " + ".join(str(summary[k]["runs"]) for k in kinds)
    failed = " + ".join(str(summary[k]["failed"]) for k in kinds)
    print(f"\n{series_label(renderer)}: {runs} runs (failed {failed}), "
          f"load average {load[0]:.2f} -> {load[1]:.2f}")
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
    print(f"  {'median':<30}" + "".join(f"{k:>12}" for k in kinds))
    for label, key, fmt in rows:
        print(f"  {label:<30}" + "".join(f"{fmt.format(summary[k][key]):>12}" for k in kinds))
    for other, c in summary["compared"].items():
        ratio, diff = c["startup_ratio"], c["memory_diff_mib"]
        if other == "chromium":
            targets = (f"(target <= {CHROMIUM_STARTUP_RATIO_TARGET:.2f}x: "
                       f"{verdict(ratio <= CHROMIUM_STARTUP_RATIO_TARGET)})",
                       f"{c['memory_ratio']:.3f}x (target <= {CHROMIUM_MEMORY_RATIO_TARGET:.2f}x: "
                       f"{verdict(c['memory_ratio'] <= CHROMIUM_MEMORY_RATIO_TARGET)})")
        elif renderer != "unset" or other == "bare-cairo":
            targets = (f"(target <= {STARTUP_RATIO_TARGET:.2f}x: "
                       f"{verdict(ratio <= STARTUP_RATIO_TARGET)})",
                       f"(target <= +{MEMORY_DIFF_TARGET_MIB:.0f} MiB: "
                       f"{verdict(diff <= MEMORY_DIFF_TARGET_MIB)})")
        else:
            targets = ("", "")
        print(f"  program/{other}: start-up {ratio:.3f}x {targets[0]}; by the page's clock "
              f"{c['page_load_event_ratio']:.3f}x; median of pairs {c['paired_startup_ratio']:.3f}x")
        print(f"  program-{other}: memory {diff:+.1f} MiB PSS {targets[1]}; UI process alone "
              f"{c['ui_memory_diff_mib']:+.1f} MiB; USS {c['uss_diff_mib']:+.1f} MiB, "
              f"RSS {c['rss_diff_mib']:+.1f} MiB; median of pairs "
              f"{c['paired_memory_diff_mib']:+.1f} MiB PSS")


def series_kinds(renderer, chromium):
    if renderer != "unset":
        return ["program", "bare"]
    return ["program", "bare", "bare-cairo"] + (["chromium"] if chromium else [])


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
    parser.add_argument("--chromium", default=shutil.which("chromium") or "",
                        help="Chromium for the unset series (default: from PATH; '' for none)")
    parser.add_argument("--runs", type=int, default=7, help="runs of each (default 7)")
    parser.add_argument("--renderer", action="append",
                        choices=("unset", "default", "cairo", "gl", "ngl"),
                        help="GSK_RENDERER for both, one series each; 'default' sets none for "
                             "either, 'unset' sets none and adds the bare window on cairo and "
                             "Chromium (default: unset)")
    parser.add_argument("--settle", type=float, default=1.0, help="seconds after load (default 1)")
    add_paired_options(parser, KINDS)
    args = parser.parse_args()

    if args.kind:
        save_result(one_run(args), args.result)
        return 0

    for path in (args.program, args.bare, args.standin, args.pages):
        if not os.path.exists(path):
            sys.exit(f"missing {path}: build kestrovane, kv_bare_window and kestrovane-standin")
    require_tools()
    renderers = args.renderer or ["unset"]
    bare = os.path.abspath(args.bare)
    binaries = {"program": os.path.abspath(args.program), "bare": bare, "bare-cairo": bare,
                "chromium": args.chromium}

    log_dir = tempfile.mkdtemp(prefix="kv-startup-standin-")
    standin = start_standin(args.standin, os.path.join(log_dir, "standin.log"), args.pages)
    output = {"poll_interval_s": POLL_SECONDS, "settle_s": args.settle, "series": {}}
    try:
        for renderer in renderers:
            results = []
            kinds = series_kinds(renderer, bool(args.chromium))
            load_before = load_average()
            for i in range(args.runs):
                for kind in turn(kinds, i):
                    result = run_once(kind, binaries[kind], renderer, args.settle, args.keep_logs)
                    result["load_average"] = load_average()
                    result["pair"] = i
                    results.append(result)
                    shown = (f"{result['startup_s']:.3f} s, {result['total_pss_kib'] / 1024:.0f} MiB"
                             if result["ok"] else f"failed: {result['error']} ({result['folder']})")
                    print(f"[{renderer} {i + 1}/{args.runs}] {kind:<7} {shown}", file=sys.stderr)
                    time.sleep(args.pause)
            load = (load_before, load_average())
            if not every_kind_ok(results, kinds):
                print(f"\n{series_label(renderer)}: no successful runs of one of "
                      f"{', '.join(kinds)}")
                output["series"][renderer] = {"runs": results}
                continue
            summary = summarise(results, kinds)
            print_table(renderer, kinds, summary, load)
            output["series"][renderer] = {"summary": summary, "load_average": load,
                                          "runs": results}
    finally:
        standin.terminate()
        standin.wait()
        shutil.rmtree(log_dir, ignore_errors=True)

    if args.json:
        write_json(output, args.json)
    return 0


if __name__ == "__main__":
    sys.exit(main())

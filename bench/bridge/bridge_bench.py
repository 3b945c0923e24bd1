#!/usr/bin/env python3
"""Command bridge throughput of the program against a bare WebKitGTK custom scheme.

Both run the same page (bench/bridge/page/index.html) and the same loops:
sequential small calls (round trips per second) and sequential calls carrying
a 1 MiB raw payload (MB/s, 10^6 bytes). In kestrovane-bench the page is the
packed front-end at kvapp://localhost/ and calls __KV__.call("plugin:app|version")
through the IPC scheme; with bytes, the body is read in full and handed to
the command, which ignores it. In kv_bare_scheme the page uses plain fetch()
against a custom scheme that reads the body and answers a fixed JSON value.
The page times the loops itself and reports to the stand-in (program) or over
a script message printed by the bare program.

The program opens the stand-in's /app page, whose scenario sends the window to
kvapp://localhost/ with the loop's settings in the fragment.

Each run gets its own xvfb-run display, dbus-run-session bus and fresh XDG
folders; program and bare alternate run by run so load falls on both alike.

Usage (from the repository root, after building kestrovane-bench,
kv_bare_scheme and kestrovane-standin in build-bench):

    python3 bench/bridge/bridge_bench.py [--runs N] [--calls N] [--big N] [--json FILE|-]
                                         [--bridge-headers] [--split]

--bridge-headers makes the bare page send the bridge's three request headers
and the bare host answer with its mark, so the ratio compares the program with
the same protocol spoken by bare WebKit. --split has the program's page also
time its calls against hand-made requests of the same shape, with the invoke
key (the shell's whole path) and without it (refused at once), in alternating
blocks within one page, and the bare page time plain requests against requests
speaking the bridge's protocol.
"""

import argparse
import json
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time

_repo = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path[:0] = [os.path.join(_repo, "bench"), os.path.join(_repo, "tests", "support")]
from benchlib import (add_paired_options, every_kind_ok, load_average,  # noqa: E402
                      median, pairs, reset_standin, run_in_session, save_result,
                      set_renderer, standin_call, standin_reports, start_standin, turn,
                      write_json)
from kvproc import stop_tree  # noqa: E402
from kvsession import fresh_env, require_tools  # noqa: E402

RUN_TIMEOUT = 180.0
KINDS = ("program", "bare")
# The program's small-call rate must reach this share of the bare scheme's.
ROUND_TRIP_RATIO_TARGET = 0.95
# The --renderer values under which the program, on Xvfb, gives its web view
# WebKit's hardware-acceleration policy "never".
SOFTWARE_WEB_RENDERERS = ("default", "cairo")


# ---- one run (inside its own display and session bus) ----------------------------


def bench_report(reports):
    for report in reports:
        if str(report.get("kind", "")).startswith("bridge-bench"):
            return report
    return None


def one_run(args):
    """Starts one process, waits for the page's figures, ends it."""
    out = open(os.path.join(args.folder, f"{args.kind}.log"), "wb")
    if args.kind == "program":
        reset_standin()
        proc = subprocess.Popen([args.binary], stdout=out, stderr=subprocess.STDOUT,
                                stdin=subprocess.DEVNULL)
    else:
        flags = ["--no-compositing"] if args.no_compositing else []
        proc = subprocess.Popen([args.binary, *flags, args.page, args.fragment],
                                stdout=subprocess.PIPE, stderr=out, stdin=subprocess.DEVNULL)
    start = time.monotonic()
    try:
        report = None
        while report is None:
            if time.monotonic() - start > RUN_TIMEOUT:
                return {"kind": args.kind, "ok": False,
                        "error": f"no figures within {RUN_TIMEOUT:.0f} s"}
            if args.kind == "program":
                if proc.poll() is not None:
                    return {"kind": args.kind, "ok": False,
                            "error": f"exited with status {proc.returncode}"}
                report = bench_report(standin_reports())
                if report is None:
                    time.sleep(0.1)
            else:
                ready, _, _ = select.select([proc.stdout], [], [], 1.0)
                if ready:
                    line = proc.stdout.readline()
                    if not line:
                        proc.wait()
                        return {"kind": args.kind, "ok": False,
                                "error": f"exited with status {proc.returncode}"}
                    if line.startswith(b"{"):
                        report = json.loads(line)
        if report["kind"] != "bridge-bench":
            return {"kind": args.kind, "ok": False, "error": report.get("error"), "report": report}
        if report.get("channelFallback"):
            return {"kind": args.kind, "ok": False, "report": report,
                    "error": "calls went over the message channel, not the IPC scheme"}
        return {"kind": args.kind, "ok": True, "report": report}
    finally:
        stop_tree(proc)
        out.close()


# ---- the series -------------------------------------------------------------------


def run_once(kind, binary, page, fragment, renderer, keep_logs):
    root = tempfile.mkdtemp(prefix=f"kv-bridge-{kind}-")
    env = fresh_env(root, extra=("run",))
    set_renderer(env, renderer)
    result_path = os.path.join(root, "result.json")
    inner = [sys.executable, os.path.abspath(__file__), "--one-run", kind, "--binary", binary,
             "--page", page, "--fragment", fragment, "--folder", os.path.join(root, "run"),
             "--result", result_path]
    # On this display GL is a software rasteriser, where the program renders
    # its web view without GPU compositing unless the user picked a GL
    # renderer; the bare host does the same, so that only the bridge differs.
    if renderer in SOFTWARE_WEB_RENDERERS:
        inner.append("--no-compositing")
    return run_in_session(kind, inner, env, root, result_path, RUN_TIMEOUT + 60, keep_logs)


FIGURES = (
    # label, report key, format
    ("small calls per second", "callsPerSecond", "{:.0f}"),
    ("  microseconds per call", "microsecondsPerCall", "{:.0f}"),
    ("1 MiB payload, MB/s", "megabytesPerSecond", "{:.1f}"),
    ("  milliseconds per call", "millisecondsPerBigCall", "{:.2f}"),
)


def summarise(results):
    summary = {}
    for kind in KINDS:
        ok = [r["report"] for r in results if r["kind"] == kind and r["ok"]]
        summary[kind] = {"runs": len(ok),
                         "failed": sum(1 for r in results if r["kind"] == kind and not r["ok"])}
        for _, key, _ in FIGURES:
            summary[kind][key] = median([r[key] for r in ok])
        summary[kind]["callsPerSecondRange"] = (min(r["callsPerSecond"] for r in ok),
                                                max(r["callsPerSecond"] for r in ok))
    p, b = summary["program"], summary["bare"]
    summary["round_trip_ratio"] = p["callsPerSecond"] / b["callsPerSecond"]
    summary["throughput_ratio"] = p["megabytesPerSecond"] / b["megabytesPerSecond"]
    # Differences and ratios are taken within each run, whose blocks alternate
    # under the same load, and then their median.
    for name, kind, keys, steps in (
            ("split", "program",
             ("splitBridgeMicroseconds", "splitKeyedMicroseconds", "splitHandMicroseconds"),
             {"scripts": (0, 1), "shell": (1, 2), "own": (0, 2)}),
            ("bare_split", "bare", ("splitProtocolMicroseconds", "splitPlainMicroseconds"),
             {"protocol": (0, 1)})):
        split = [r for r in reports_of(results, kind) if keys[0] in r]
        if split:
            summary[name] = {key: median([r[key] for r in split]) for key in keys}
            for step, (a, b) in steps.items():
                summary[name][step] = median([r[keys[a]] - r[keys[b]] for r in split])
                summary[name][step + "_ratio"] = median([r[keys[b]] / r[keys[a]] for r in split])
    summary["paired_round_trip_ratio"] = median(
        [q["program"]["callsPerSecond"] / q["bare"]["callsPerSecond"]
         for q in pairs(results, lambda r: r["report"])])
    return summary


def reports_of(results, kind):
    return [r["report"] for r in results if r["kind"] == kind and r["ok"]]


def print_table(summary, settings, load):
    p, b = summary["program"], summary["bare"]
    print(f"\nCommand bridge: {p['runs']} + {b['runs']} runs (failed {p['failed']} + {b['failed']}); "
          f"{settings['calls']} small calls, {settings['big']} calls of 1 MiB each run; "
          f"load average {load[0]:.2f} -> {load[1]:.2f}")
    bare = "bare+hdrs" if settings.get("headers") else "bare"
    print(f"  {'median':<28}{'program':>10}{bare:>10}{'ratio':>8}")
    for label, key, fmt in FIGURES:
        ratio = f"{p[key] / b[key]:.2f}" if not label.startswith(" ") else ""
        print(f"  {label:<28}{fmt.format(p[key]):>10}{fmt.format(b[key]):>10}{ratio:>8}")
    lo_p, hi_p = p["callsPerSecondRange"]
    lo_b, hi_b = b["callsPerSecondRange"]
    print(f"  small calls per second, range: program {lo_p:.0f}-{hi_p:.0f}, bare {lo_b:.0f}-{hi_b:.0f}")
    ratio = summary["round_trip_ratio"]
    print(f"  round trips program/bare {ratio:.2f}x (target >= {ROUND_TRIP_RATIO_TARGET:.2f}x: "
          f"{'within' if ratio >= ROUND_TRIP_RATIO_TARGET else 'UNDER'}); median of pairs "
          f"{summary['paired_round_trip_ratio']:.2f}x")
    if "split" in summary:
        sp = summary["split"]
        print(f"  program, alternating blocks in one page (medians within runs): bridge call "
              f"{sp['splitBridgeMicroseconds']:.0f} us, hand-made request with the key "
              f"{sp['splitKeyedMicroseconds']:.0f} us, without it (refused at once) "
              f"{sp['splitHandMicroseconds']:.0f} us: the bridge's scripts {sp['scripts']:.0f} us, "
              f"the shell's gate, command and answer {sp['shell']:.0f} us, together "
              f"{sp['own']:.0f} us ({sp['own_ratio']:.2f}x)")
    if "bare_split" in summary:
        sp = summary["bare_split"]
        print(f"  bare, alternating blocks in one page (medians within runs): plain fetch "
              f"{sp['splitPlainMicroseconds']:.0f} us, with the bridge's protocol "
              f"{sp['splitProtocolMicroseconds']:.0f} us: the protocol's own cost "
              f"{sp['protocol']:.0f} us ({sp['protocol_ratio']:.2f}x)")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    repo = os.path.dirname(os.path.dirname(here))
    build = os.path.join(repo, "build-bench")
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--program",
                        default=os.path.join(build, "bench", "bridge", "kestrovane-bench"))
    parser.add_argument("--bare", default=os.path.join(build, "bench", "bridge", "kv_bare_scheme"))
    parser.add_argument("--standin",
                        default=os.path.join(build, "tools", "standin", "kestrovane-standin"))
    parser.add_argument("--page", default=os.path.join(here, "page", "index.html"),
                        help="the page for the bare program (the program packs its own copy)")
    parser.add_argument("--runs", type=int, default=5, help="runs of each (default 5)")
    parser.add_argument("--calls", type=int, default=2000, help="timed small calls per run")
    parser.add_argument("--warm", type=int, default=200, help="small calls before timing")
    parser.add_argument("--big", type=int, default=64, help="timed 1 MiB calls per run")
    parser.add_argument("--renderer", default="cairo", choices=("default", "cairo", "gl", "ngl"),
                        help="GSK_RENDERER for both (default cairo: Xvfb has no GPU)")
    add_paired_options(parser, KINDS)
    parser.add_argument("--bridge-headers", action="store_true",
                        help="bare requests carry the bridge's headers and get its mark")
    parser.add_argument("--split", action="store_true",
                        help="both pages also time, in alternating blocks, what splits a call")
    parser.add_argument("--fragment", help=argparse.SUPPRESS)  # internal: the loop settings
    parser.add_argument("--no-compositing", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()

    if args.kind:
        save_result(one_run(args), args.result)
        return 0

    for path in (args.program, args.bare, args.standin, args.page):
        if not os.path.exists(path):
            sys.exit(f"missing {path}: build kestrovane-bench, kv_bare_scheme and kestrovane-standin")
    require_tools()
    settings = {"calls": args.calls, "warm": args.warm, "big": args.big,
                "headers": int(args.bridge_headers), "split": int(args.split)}
    fragment = "&".join(f"{k}={v}" for k, v in settings.items())
    binaries = {"program": os.path.abspath(args.program), "bare": os.path.abspath(args.bare)}

    log_dir = tempfile.mkdtemp(prefix="kv-bridge-standin-")
    standin = start_standin(args.standin, os.path.join(log_dir, "standin.log"))
    results = []
    try:
        # The scenario outlives /__reset: every program run goes the same way.
        standin_call("PUT", "/__scenario",
                     ("if (location.pathname === '/app') "
                      f"location.href = 'kvapp://localhost/#{fragment}';\n").encode())
        load_before = load_average()
        for i in range(args.runs):
            for kind in turn(KINDS, i):
                result = run_once(kind, binaries[kind], os.path.abspath(args.page), fragment,
                                  args.renderer, args.keep_logs)
                result["load_average"] = load_average()
                result["pair"] = i
                results.append(result)
                if result["ok"]:
                    r = result["report"]
                    shown = (f"{r['callsPerSecond']:.0f} calls/s, "
                             f"{r['megabytesPerSecond']:.1f} MB/s")
                else:
                    shown = f"failed: {result['error']} ({result['folder']})"
                print(f"[{i + 1}/{args.runs}] {kind:<7} {shown} "
                      f"(load {result['load_average']:.2f})", file=sys.stderr)
                time.sleep(args.pause)
        load = (load_before, load_average())
    finally:
        standin.terminate()
        standin.wait()
        shutil.rmtree(log_dir, ignore_errors=True)

    output = {"settings": settings, "renderer": args.renderer, "runs": results}
    status = 0
    if every_kind_ok(results, KINDS):
        summary = summarise(results)
        print_table(summary, settings, load)
        output.update(summary=summary, load_average=load)
    else:
        print("\nno successful runs of one of the two")
        status = 1
    if args.json:
        write_json(output, args.json)
    return status


if __name__ == "__main__":
    sys.exit(main())

"""Helpers shared by the benchmark runners: the stand-in at the program's
port, a measured run inside a private session, run order and medians.
Processes, the stand-in and sessions themselves are tests/support's, shared
with the end-to-end tests."""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "tests", "support"))
from kvproc import processes_mapping  # noqa: E402
from kvsession import SESSION_COMMAND  # noqa: E402
from kvstandin import STANDIN_PORT, Standin, StandinClient, StandinFailed, port_in_use  # noqa: E402

PORT = STANDIN_PORT  # compiled into the program's development build


# ---- memory -----------------------------------------------------------------------


def other_webkit_processes(ours):
    """Processes outside our tree that map WebKit (other people's runs of any
    WebKit program): they share library pages with ours and so lower our PSS
    and USS, which is why RSS is reported next to them."""
    return processes_mapping(("libwebkitgtk-", "libjavascriptcoregtk-"), exclude=ours)


# ---- the stand-in -----------------------------------------------------------------


def standin_client(timeout=5):
    """The stand-in at PORT, as a run inside its session reaches it."""
    return StandinClient(f"http://127.0.0.1:{PORT}", timeout)


def standin_call(method, path, body=None, timeout=5):
    return standin_client(timeout).call(method, path, body)


def reset_standin(timeout=5):
    standin_client(timeout).reset()


def standin_reports(timeout=5):
    return standin_client(timeout).reports()


def start_standin(binary, log_path, pages=None):
    """Starts the stand-in on PORT on the machine's network, where the port
    may be taken, and returns its process for the caller to end; exits with a
    message if it does not come up."""
    # The program's origin is compiled in, so the port cannot move: wait for
    # another user of it (an end-to-end run) to finish rather than measure
    # against someone else's service.
    deadline = time.monotonic() + 300
    while port_in_use(PORT):
        if time.monotonic() > deadline:
            sys.exit(f"port {PORT} stayed busy; is another stand-in running?")
        print(f"port {PORT} busy, waiting…", file=sys.stderr)
        time.sleep(5)
    try:
        return Standin(binary, pages, PORT, log_path=log_path).proc
    except StandinFailed as failure:
        sys.exit(f"stand-in did not start ({failure.line!r}); see {log_path}")


# ---- sessions ---------------------------------------------------------------------


RENDERER_VARIABLES = ("GSK_RENDERER", "GDK_DEBUG", "GDK_DISABLE", "WEBKIT_DISABLE_COMPOSITING_MODE",
                      "WEBKIT_FORCE_COMPOSITING_MODE", "WEBKIT_DISABLE_DMABUF_RENDERER",
                      "WEBKIT_SKIA_ENABLE_CPU_RENDERING", "LIBGL_ALWAYS_SOFTWARE", "GALLIUM_DRIVER")


def set_renderer(env, renderer):
    # "default" and "unset" let every program choose, as a user's start does:
    # no renderer variable of the caller's environment leaks into a run.
    for name in RENDERER_VARIABLES:
        env.pop(name, None)
    if renderer not in ("default", "unset"):
        env["GSK_RENDERER"] = renderer


def add_paired_options(parser, kinds):
    """The options closing both paired runners' command lines, and the hidden
    ones by which a series starts one measured run inside its session."""
    parser.add_argument("--pause", type=float, default=0.5, help="seconds between runs")
    parser.add_argument("--json", metavar="FILE", help="write every run and the medians; - for stdout")
    parser.add_argument("--keep-logs", action="store_true", help="keep each run's folder")
    parser.add_argument("--one-run", choices=kinds, dest="kind", help=argparse.SUPPRESS)
    parser.add_argument("--binary", help=argparse.SUPPRESS)
    parser.add_argument("--folder", help=argparse.SUPPRESS)
    parser.add_argument("--result", help=argparse.SUPPRESS)


def save_result(result, path):
    with open(path, "w") as f:
        json.dump(result, f)


def run_in_session(kind, inner, env, root, result_path, timeout, keep_logs):
    """Runs inner (a --one-run of the calling script) on its own display and
    session bus and returns the result it left; root is removed after a
    successful run unless keep_logs."""
    session = subprocess.run(SESSION_COMMAND + inner, env=env, stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE, timeout=timeout)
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


# ---- series and figures -----------------------------------------------------------


def load_average():
    return os.getloadavg()[0]


def turn(kinds, i):
    """kinds rotated by i: run i starts with a different kind, so drift in
    load and any after-effect of one kind on the next fall on all alike."""
    i %= len(kinds)
    return kinds[i:] + kinds[:i]


def median(values):
    values = list(values)
    return statistics.median(values) if values else float("nan")


def every_kind_ok(results, kinds):
    return all(any(r["ok"] and r["kind"] == k for r in results) for k in kinds)


def pairs(results, value=lambda r: r):
    """Successful runs grouped by their "pair" number, {kind: value(run)},
    keeping only pairs where both ran: the two ran back to back, under much
    the same load."""
    grouped = {}
    for r in results:
        if r["ok"]:
            grouped.setdefault(r["pair"], {})[r["kind"]] = value(r)
    return [pair for pair in grouped.values() if len(pair) == 2]


def write_json(data, destination):
    text = json.dumps(data, indent=2)
    if destination == "-":
        print(text)
    else:
        with open(destination, "w") as f:
            f.write(text + "\n")

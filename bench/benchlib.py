"""Helpers shared by the benchmark runners: process trees and their memory,
the local stand-in service, private display/bus sessions and the medians."""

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
import time
import urllib.request

PORT = 47613  # compiled into the program's development build
XVFB_ARGS = ["xvfb-run", "-a", "-s", "-screen 0 1920x1200x24", "dbus-run-session", "--"]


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


def stop_tree(proc):
    # The family is listed first: once the root ends, its children are
    # re-parented and no longer found under it.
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


def wait_for(predicate, what, timeout, interval):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise TimeoutError(f"timed out waiting for {what}")
        time.sleep(interval)


# ---- the stand-in -----------------------------------------------------------------


class StandinFailed(RuntimeError):
    def __init__(self, line):
        super().__init__(f"stand-in did not start: {line!r}")
        self.line = line


def standin_call(method, path, body=None, timeout=5):
    request = urllib.request.Request(f"http://127.0.0.1:{PORT}{path}", data=body, method=method)
    with urllib.request.urlopen(request, timeout=timeout) as response:
        return response.read()


def reset_standin(timeout=5):
    standin_call("POST", "/__reset", b"", timeout)


def standin_reports(timeout=5):
    return json.loads(standin_call("GET", "/__reports", timeout=timeout))


def has_request(path, query=None, timeout=5):
    """Whether the stand-in has seen GET path (with exactly query, if given)."""
    requests = json.loads(standin_call("GET", "/__requests", timeout=timeout))
    return any(r["method"] == "GET" and r["path"] == path
               and (query is None or r["query"] == query) for r in requests)


def port_in_use():
    with socket.socket() as s:
        return s.connect_ex(("127.0.0.1", PORT)) == 0


def launch_standin(binary, log, pages=None):
    """Starts the stand-in on PORT and waits for its first line; raises
    StandinFailed with that line if it is not listening there."""
    command = [binary, "--port", str(PORT)] + (["--pages", pages] if pages else [])
    proc = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=log)
    ready, _, _ = select.select([proc.stdout], [], [], 10)
    line = proc.stdout.readline().decode("utf-8", "replace").strip() if ready else ""
    if not re.fullmatch(rf"listening on http://127\.0\.0\.1:{PORT}", line):
        stop_tree(proc)
        raise StandinFailed(line)
    return proc


def start_standin(binary, log_path, pages=None):
    """launch_standin on the machine's network, where the port may be taken."""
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
    try:
        return launch_standin(binary, log, pages)
    except StandinFailed as failure:
        sys.exit(f"stand-in did not start ({failure.line!r}); see {log_path}")


# ---- sessions ---------------------------------------------------------------------


def fresh_env(root, extra=()):
    """A copy of the environment whose home and XDG folders are new, empty
    folders under root, as on a first start; extra names more folders."""
    env = dict(os.environ)
    for name in ("home", "data", "config", "cache", "runtime", *extra):
        os.makedirs(os.path.join(root, name), mode=0o700)
    env.update(HOME=os.path.join(root, "home"), XDG_DATA_HOME=os.path.join(root, "data"),
               XDG_CONFIG_HOME=os.path.join(root, "config"),
               XDG_CACHE_HOME=os.path.join(root, "cache"),
               XDG_RUNTIME_DIR=os.path.join(root, "runtime"))
    return env


RENDERER_VARIABLES = ("GSK_RENDERER", "GDK_DEBUG", "WEBKIT_DISABLE_COMPOSITING_MODE",
                      "WEBKIT_FORCE_COMPOSITING_MODE", "LIBGL_ALWAYS_SOFTWARE", "GALLIUM_DRIVER")


def set_renderer(env, renderer):
    # "default" and "unset" let every program choose, as a user's start does:
    # no renderer variable of the caller's environment leaks into a run.
    for name in RENDERER_VARIABLES:
        env.pop(name, None)
    if renderer not in ("default", "unset"):
        env["GSK_RENDERER"] = renderer


def require_tools():
    for tool in ("xvfb-run", "dbus-run-session"):
        if not shutil.which(tool):
            sys.exit(f"{tool} not found")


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
    session = subprocess.run(XVFB_ARGS + inner, env=env, stdout=subprocess.DEVNULL,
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

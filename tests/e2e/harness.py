"""Helpers for end-to-end tests: the stand-in service, the program under test,
its windows on the (virtual) X display, and its child processes.

Tests run on a display and a session bus of their own (tests/support/kvsession.py,
from CMakeLists.txt), private to one test file; the bus starts none of the
machine's desktop services. Paths come from the environment: KV_BINARY (the
program), KV_STANDIN (the stand-in service), KV_PAGES (extra pages served at
/test/<name>), KV_ARTIFACTS (optional: where screenshots and logs of failed
tests are kept).
"""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "support"))
# Shared with the benchmarks; the tests import them from here.
from kvproc import (descendants, maps_any, pid_alive, process_name, stop_process,  # noqa: E402,F401
                    stop_tree, thread_names)
from kvsession import XdgDirs  # noqa: E402
from kvstandin import STANDIN_PORT, Standin, is_load_report, is_page_request  # noqa: E402,F401
from kvwait import DEFAULT_TIMEOUT, STARTUP_TIMEOUT, wait_until  # noqa: E402

WINDOW_TITLE = "Kestrovane"


def env_path(name):
    # Missing paths are an error, not a skip: a skipped run would pass unseen.
    value = os.environ.get(name)
    if not value or not os.path.exists(value):
        raise RuntimeError(f"{name} must name an existing path (have {value!r})")
    return value


def accessible_names(program):
    """What the program shows to assistive technologies: the names of its
    accessible objects, a line each (the a11y-names helper, over AT-SPI)."""
    result = subprocess.run([env_path("KV_A11Y_NAMES"), str(program.pid)],
                            capture_output=True, text=True, timeout=60)
    return result.stdout.splitlines()


class Program:
    """One run of the program under test, with its output captured to files."""

    def __init__(self, binary, xdg, args=(), log_dir=None, name="kestrovane", extra_env=None):
        env = dict(os.environ)
        env.update(xdg.environ())
        # Xvfb has no GPU; the software renderer keeps start-up fast and quiet.
        env.setdefault("GSK_RENDERER", "cairo")
        # A value of None removes the variable.
        for key, value in (extra_env or {}).items():
            if value is None:
                env.pop(key, None)
            else:
                env[key] = value
        log_dir = log_dir or xdg.root
        self.stdout_path = os.path.join(log_dir, f"{name}.stdout")
        self.stderr_path = os.path.join(log_dir, f"{name}.stderr")
        self._out = open(self.stdout_path, "wb")
        self._err = open(self.stderr_path, "wb")
        self.proc = subprocess.Popen([binary, *args], env=env, stdout=self._out, stderr=self._err,
                                     stdin=subprocess.DEVNULL)
        self.pid = self.proc.pid
        self.started = time.monotonic()

    def running(self):
        return self.proc.poll() is None

    def wait_exit(self, timeout=DEFAULT_TIMEOUT):
        """The exit status; raises TimeoutError if the process is still running."""
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise TimeoutError(f"process {self.pid} still running after {timeout:.1f}s") from None

    def output(self):
        self._out.flush()
        self._err.flush()
        with open(self.stdout_path, "rb") as o, open(self.stderr_path, "rb") as e:
            return o.read().decode("utf-8", "replace"), e.read().decode("utf-8", "replace")

    def descendants(self):
        return descendants(self.pid)

    def web_processes(self):
        """PIDs of the WebKit web content processes; they sit behind bwrap."""
        return [pid for pid in self.descendants() if process_name(pid).startswith("WebKitWebProces")]

    def stop(self):
        """Ends the program and whatever it started, if still running."""
        stop_tree(self.proc)
        self._out.close()
        self._err.close()


# ---- the X display ----------------------------------------------------------------

def _run(args, timeout=10):
    return subprocess.run(args, capture_output=True, text=True, timeout=timeout)


def find_windows(name=None, pid=None, visible=True):
    """X window ids by title (a regular expression) and/or owning process."""
    args = ["xdotool", "search"]
    if visible:
        args.append("--onlyvisible")
    if pid is not None:
        args += ["--pid", str(pid)]
    if name is not None:
        args += ["--name", name]
    elif pid is None:
        args += ["--name", ""]
    result = _run(args)
    return [int(w) for w in result.stdout.split()]


def wait_window(name, timeout=DEFAULT_TIMEOUT):
    """The first visible window whose title matches name, waiting for it to appear."""
    deadline = time.monotonic() + timeout
    while True:
        left = deadline - time.monotonic()
        if left <= 0:
            raise TimeoutError(f"no window named {name!r} after {timeout:.1f}s")
        try:
            result = _run(["xdotool", "search", "--sync", "--onlyvisible", "--name", name],
                          timeout=left)
        except subprocess.TimeoutExpired:
            continue
        # xdotool ends with nothing found when a window it looks at goes
        # away under it (another program's closing): it looks again.
        found = result.stdout.split()
        if found:
            return int(found[0])
        time.sleep(0.05)


def window_name(wid):
    return _run(["xdotool", "getwindowname", str(wid)]).stdout.rstrip("\n")


def window_geometry(wid):
    """(x, y, width, height) of the window's client area, from xwininfo."""
    out = _run(["xwininfo", "-id", str(wid)]).stdout
    def field(label):
        return int(re.search(rf"{label}:\s+(-?\d+)", out).group(1))
    return (field("Absolute upper-left X"), field("Absolute upper-left Y"),
            field("Width"), field("Height"))


def window_size(wid):
    return window_geometry(wid)[2:]


def resize_window(wid, width, height, expected=None, timeout=5.0):
    """Asks for a new size and returns the size the window settles at.

    A request that arrives while the window manager is still busy with the new
    window can be dropped, so it is repeated until the size is `expected`
    (default: the size asked for) or the timeout passes."""
    expected = expected or (width, height)
    deadline = time.monotonic() + timeout
    size = window_size(wid)
    while True:
        _run(["xdotool", "windowsize", str(wid), str(width), str(height)])
        settle = time.monotonic() + 0.5
        while time.monotonic() < settle:
            size = window_size(wid)
            if size == expected:
                return size
            time.sleep(0.05)
        if time.monotonic() >= deadline:
            return size


def click(wid, x, y, button=1):
    """A real pointer click (XTEST) at x, y inside the window."""
    _run(["xdotool", "mousemove", "--window", str(wid), str(x), str(y), "click", str(button)])


def focus_window(wid, with_wm=False):
    if with_wm:
        _run(["xdotool", "windowactivate", "--sync", str(wid)])
    else:
        _run(["xdotool", "windowfocus", "--sync", str(wid)])


def send_keys(wid, *keys, with_wm=False):
    """Focuses the window and types keys through XTEST, as a user would."""
    focus_window(wid, with_wm)
    _run(["xdotool", "key", "--clearmodifiers", *keys])


def menu_bar_brightness(wid):
    """The brightness (0-255) of the menu bar's empty right end, on screen:
    how light or dark the window's own widgets are drawn."""
    x, y, width, _ = window_geometry(wid)
    # Eight bits a channel, as ImageMagick 6 writes them (7 writes sixteen).
    out = _run(["import", "-window", "root", "-crop", f"1x1+{x + width - 40}+{y + 8}",
                "-depth", "8", "txt:-"], timeout=30).stdout
    red, green, blue = map(int, re.search(r"\((\d+),(\d+),(\d+)", out).groups())
    return (red + green + blue) / 3


def screenshot(path):
    _run(["import", "-window", "root", path], timeout=30)
    return path


class WindowManager:
    """openbox, for tests that need a window manager (size hints, activation)."""

    def __init__(self, log_dir):
        self._log = open(os.path.join(log_dir, "openbox.log"), "wb")
        self.proc = subprocess.Popen(["openbox", "--sm-disable"], stdout=self._log,
                                     stderr=subprocess.STDOUT)
        wait_until(self._announced, 10, 0.05, "openbox to start")
        # openbox announces itself before it manages new windows, and a window
        # mapped in between stays unmanaged: wait until a probe window is framed.
        wait_until(self._frames_a_probe, 15, 0, "openbox to manage windows")

    @staticmethod
    def _announced():
        out = _run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]).stdout
        return "window id" in out

    @staticmethod
    def _frames_a_probe():
        probe = subprocess.Popen(["xlogo", "-title", "kv-wm-probe", "-geometry", "8x8"],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            deadline = time.monotonic() + 1.0
            while time.monotonic() < deadline:
                for wid in find_windows("^kv-wm-probe$", visible=False):
                    tree = _run(["xwininfo", "-children", "-id", str(wid)]).stdout
                    parent = re.search(r"Parent window id: .*", tree)
                    if parent and "(the root window)" not in parent.group(0):
                        return True
                time.sleep(0.05)
            return False
        finally:
            probe.kill()
            probe.wait()

    def stop(self):
        stop_process(self.proc)
        self._log.close()


# ---- test base --------------------------------------------------------------------

class E2ETestCase(unittest.TestCase):
    """Each test gets fresh XDG folders and its own stand-in service."""

    def setUp(self):
        self.binary = env_path("KV_BINARY")
        self.standin_binary = env_path("KV_STANDIN")
        self.pages = os.environ.get("KV_PAGES", "")
        self.tmp = tempfile.mkdtemp(prefix="kv-e2e-")
        self.xdg = XdgDirs(self.tmp)
        self.programs = []
        self.wm = None
        self.standin = Standin(self.standin_binary, self.pages, log_dir=self.tmp)
        self.addCleanup(self._clean_up)

    def start_wm(self):
        self.wm = WindowManager(self.tmp)
        return self.wm

    def start_program(self, *args, **kwargs):
        program = Program(self.binary, self.xdg, args, log_dir=self.tmp,
                          name=f"kestrovane-{len(self.programs)}", **kwargs)
        self.programs.append(program)
        return program

    def start_and_wait_loaded(self, *args):
        """Starts the program and waits for its window and the app page's load report."""
        before = len(self.standin.reports())
        program = self.start_program(*args)
        wid = wait_window(f"^{WINDOW_TITLE}$", STARTUP_TIMEOUT)
        report = self.standin.wait_report(is_load_report("app"), after=before,
                                          timeout=STARTUP_TIMEOUT, what="the app page to load")
        return program, wid, report

    def close_with_ctrl_w(self, program, wid, with_wm=False):
        send_keys(wid, "ctrl+w", with_wm=with_wm)
        return program.wait_exit(10)

    def describe(self, program):
        out, err = program.output()
        return f"\n--- stdout ---\n{out[-2000:]}\n--- stderr ---\n{err[-4000:]}"

    def _failed(self):
        outcome = getattr(self, "_outcome", None)
        result = getattr(outcome, "result", None)
        if result is None:
            return False
        return any(test is self for test, _ in result.failures + result.errors)

    def _keep_artifacts(self):
        artifacts = os.environ.get("KV_ARTIFACTS")
        if artifacts and self._failed():
            target = os.path.join(artifacts, self.id())
            os.makedirs(target, exist_ok=True)
            screenshot(os.path.join(target, "screen.png"))
            for name in os.listdir(self.tmp):
                path = os.path.join(self.tmp, name)
                if os.path.isfile(path):
                    shutil.copy(path, target)

    def _clean_up(self):
        # A hung display can make the screenshot time out; the programs and the
        # stand-in are stopped anyway, or the next test finds the port taken.
        try:
            self._keep_artifacts()
        finally:
            for program in self.programs:
                program.stop()
            self.standin.stop()
            if self.wm:
                self.wm.stop()
            shutil.rmtree(self.tmp, ignore_errors=True)


# ---- default handlers and deep-link delivery ----------------------------------------

RECORDER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "recorder", "record-open")
RECORDER_ENTRY = "kv-e2e-recorder.desktop"
# The four kinds of address the program may open, and where a wrongly opened
# file: or javascript: address would end up (xdg-open turns a file: URL into a
# path and asks for the file's type), so that such a mistake is recorded too.
RECORDED_TYPES = ("x-scheme-handler/https", "x-scheme-handler/http", "x-scheme-handler/mailto",
                  "x-scheme-handler/tel", "x-scheme-handler/file", "x-scheme-handler/javascript",
                  "text/plain")


def install_open_recorder(xdg):
    """Makes the recorder the user's default handler in xdg's folders, so that
    whatever the program opens with xdg-open is logged and no real browser runs.

    Returns (environment for the program, log path). Without a desktop
    environment xdg-open runs in its generic mode, which reads mimeapps.list
    and the .desktop files itself; X-Generic selects that mode whatever the
    caller's session says. BROWSER is xdg-open's last resort: it points at the
    recorder too, marked apart, so nothing can reach a real browser."""
    log = os.path.join(xdg.root, "opened.jsonl")
    apps = os.path.join(xdg.data, "applications")
    os.makedirs(apps, exist_ok=True)
    with open(os.path.join(apps, RECORDER_ENTRY), "w") as f:
        f.write("[Desktop Entry]\nType=Application\nName=Open recorder\nNoDisplay=true\n"
                f"Exec={RECORDER} {log} default %u\n"
                f"MimeType={';'.join(RECORDED_TYPES)};\n")
    with open(os.path.join(xdg.config, "mimeapps.list"), "w") as f:
        f.write("[Default Applications]\n")
        for kind in RECORDED_TYPES:
            f.write(f"{kind}={RECORDER_ENTRY}\n")
    env = {"XDG_CURRENT_DESKTOP": "X-Generic", "BROWSER": f"{RECORDER} {log} browser-variable"}
    return env, log


def recorded_opens(log):
    """What the recorder saw, in order: (route, arguments) per run."""
    try:
        with open(log, encoding="utf-8") as f:
            lines = f.read().splitlines()
    except FileNotFoundError:
        return []
    return [(r["via"], r["args"]) for r in map(json.loads, lines)]


def recorded_environments(log):
    """The renderer variables each recorder run was started with, in order."""
    try:
        with open(log, encoding="utf-8") as f:
            return [json.loads(line).get("env", {}) for line in f.read().splitlines()]
    except FileNotFoundError:
        return []


def wait_recorded(log, count, timeout=DEFAULT_TIMEOUT, what="the recorder"):
    """Waits until the recorder has run at least count times; returns all runs."""
    return wait_until(lambda: len(recorded_opens(log)) >= count and recorded_opens(log),
                      timeout, 0.05, what)


def deliver_links(test, *urls, extra_env=None):
    """Hands urls to the running program the way the desktop does: a second
    start with the URLs as arguments, which passes them on and exits 0."""
    second = test.start_program(*urls, extra_env=extra_env)
    status = second.wait_exit(15)
    test.assertEqual(status, 0, test.describe(second))
    return second


def service_requests(standin, after=0):
    """Recorded requests from index after on, as (path, query) pairs."""
    return [(r["path"], r["query"]) for r in standin.requests()[after:]]


def find_build_root(binary):
    """The CMake build folder that holds binary (the nearest CMakeCache.txt above it)."""
    folder = os.path.dirname(os.path.abspath(binary))
    while True:
        if os.path.isfile(os.path.join(folder, "CMakeCache.txt")):
            return folder
        parent = os.path.dirname(folder)
        if parent == folder:
            raise RuntimeError(f"no CMake build folder above {binary}")
        folder = parent

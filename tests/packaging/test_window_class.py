"""Started the way the desktop starts it, from the installed entry's Exec
line, the program's window carries the X11 class that the entry's
StartupWMClass names, so docks and task bars group the window under the
entry. Runs on a display and session bus of its own (tests/support/kvsession.py,
from CMakeLists.txt)."""

import os
import subprocess
import time
import unittest

from pkgtest import BUILD_DIR, DESKTOP_ID, exec_argv, fresh_desktop_env, install, read_desktop_entry, run, temp_dir


def window_classes(pid):
    """WM_CLASS (instance, class) of the visible windows of process pid."""
    found = run(["xdotool", "search", "--onlyvisible", "--pid", str(pid), "--name", "."],
                check=False).stdout.split()
    classes = []
    for wid in found:
        prop = run(["xprop", "-id", wid, "WM_CLASS"], check=False).stdout
        if "=" in prop:
            classes.append(tuple(s.strip().strip('"') for s in prop.split("=", 1)[1].split(",")))
    return classes


class WindowClass(unittest.TestCase):
    def test_window_class_matches_the_entry(self):
        root = temp_dir(self)
        prefix = os.path.join(root, "prefix")
        apps = install(BUILD_DIR, prefix)
        entry = read_desktop_entry(os.path.join(apps, DESKTOP_ID))
        argv = [a for a in exec_argv(entry["Exec"]) if a != "%u"]

        environ = fresh_desktop_env(root, [os.path.join(prefix, "share"), "/usr/share"])
        program = subprocess.Popen(argv, env=environ, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        self.addCleanup(program.wait, 20)
        self.addCleanup(program.terminate)
        deadline = time.monotonic() + 30
        classes = []
        while not classes and time.monotonic() < deadline and program.poll() is None:
            time.sleep(0.2)
            classes = window_classes(program.pid)
        self.assertTrue(classes, f"no window appeared (exit status {program.poll()})")
        for instance_and_class in classes:
            self.assertEqual(instance_and_class[-1], entry["StartupWMClass"])


if __name__ == "__main__":
    unittest.main()

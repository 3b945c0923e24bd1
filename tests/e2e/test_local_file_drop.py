"""Files dropped on the window, seen from a page of the shell's own origin
(the only one that may listen to the window's events): they reach the page
as the window's drag events, with their paths, and never as a DOM drop of
files. The files come from a small GTK drag source, moved with the real
pointer."""

import os
import subprocess
import time
import unittest

from harness import (WINDOW_TITLE, E2ETestCase, _run, env_path, stop_process, wait_window,
                     window_geometry)

TITLE = f"^{WINDOW_TITLE}$"
DRAG_SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "drag_source",
                           "drag-files")


class LocalFileDropTest(E2ETestCase):
    def setUp(self):
        super().setUp()
        self.binary = env_path("KV_PROBE_BINARY")

    def drag(self, source, target):
        """Presses in window source and releases over the middle of target."""
        sx, sy, sw, sh = window_geometry(source)
        tx, ty, tw, th = window_geometry(target)
        start, end = (sx + sw // 2, sy + sh // 2), (tx + tw // 2, ty + th // 2)
        _run(["xdotool", "mousemove", str(start[0]), str(start[1])])
        _run(["xdotool", "mousedown", "1"])
        for step in range(1, 21):
            x = start[0] + (end[0] - start[0]) * step // 20
            y = start[1] + (end[1] - start[1]) * step // 20
            _run(["xdotool", "mousemove", str(x), str(y)])
            time.sleep(0.05)
        time.sleep(0.3)
        _run(["xdotool", "mouseup", "1"])

    def test_dropped_files_reach_the_page_only_as_window_events(self):
        self.standin.set_scenario(
            "if (location.pathname === '/app') location.href = 'kvapp://localhost/#drop';\n")
        program = self.start_program()
        wid = wait_window(TITLE)
        ready = self.standin.wait_report(lambda r: r.get("kind") in ("drop-ready", "probe-failed"),
                                         timeout=40, what="the probe page")
        self.assertEqual(ready["kind"], "drop-ready", ready)
        self.assertTrue(all(r["state"] == "fulfilled" for r in ready["listen"]), ready)

        dropped = os.path.join(self.tmp, "dropped file.txt")
        with open(dropped, "w") as f:
            f.write("dropped\n")
        source = subprocess.Popen([DRAG_SOURCE, dropped], stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        self.addCleanup(stop_process, source)
        source_wid = wait_window("^kv-drag-source$")
        _run(["xdotool", "windowmove", "--sync", str(source_wid), "1600", "100"])

        reports = len(self.standin.reports())
        self.drag(source_wid, wid)
        seen = self.standin.wait_report(lambda r: r.get("kind") == "drop-seen", after=reports,
                                        timeout=30, what="the window's drop event")
        self.assertEqual(seen["payload"]["paths"], [dropped])
        self.assertEqual(seen["events"][0], "kv://drag-enter")
        self.assertIn("kv://drag-drop", seen["events"])
        self.assertEqual(seen["dom"], [], "the page saw a DOM drag of files")
        self.assertTrue(program.running(), self.describe(program))


if __name__ == "__main__":
    unittest.main()

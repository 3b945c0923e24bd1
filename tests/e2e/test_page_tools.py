"""What the program adds to the page: finding text in it, spell checking in
its text fields, and the desktop's light or dark preference.

The find bar's text is drawn inside the window, so it is read the way a
screen reader reads it (AT-SPI, through the a11y-names helper); the page
reports its own selection, scroll position and focus. The desktop's Settings
portal is a fake of our own on the test's private session bus."""

import ctypes
import os
import re
import subprocess
import time
import unittest

from harness import (WINDOW_TITLE, E2ETestCase, env_path, send_keys, wait_until, wait_window)

TITLE = f"^{WINDOW_TITLE}$"
TO_FIND_PAGE = "if (location.pathname === '/app') location.href = '/test/find_page';\n"
PROGRESS = re.compile(r"^(\d+ of \d+|No matches|\d+ match(es)?)$")


class PageToolsTest(E2ETestCase):
    def accessible_names(self, program):
        result = subprocess.run([env_path("KV_A11Y_NAMES"), str(program.pid)],
                                capture_output=True, text=True, timeout=60)
        return result.stdout.splitlines()

    def find_progress(self, program):
        """The find bar's match count as shown, or None when there is none."""
        return next((n for n in self.accessible_names(program) if PROGRESS.match(n)), None)

    def wait_progress(self, program, expected):
        return wait_until(lambda: self.find_progress(program) == expected, 30, 0.3,
                          f"the find bar to show {expected!r}")

    def wait_state(self, predicate, after, what):
        return self.standin.wait_report(lambda r: r.get("kind") == "state" and predicate(r),
                                        after=after, what=what)

    def test_find_bar_steps_through_the_matches_and_gives_the_focus_back(self):
        self.standin.set_scenario(TO_FIND_PAGE)
        program = self.start_program()
        wid = wait_window(TITLE)
        ready = self.standin.wait_report(lambda r: r.get("kind") == "ready",
                                         what="the page to load")
        self.assertEqual((ready["active"], ready["caret"]), ("field", [2, 2]))

        # The page keeps its first Ctrl+F: no bar, and typing still reaches the page.
        mark = len(self.standin.reports())
        send_keys(wid, "ctrl+f")
        seen = self.standin.wait_report(lambda r: r.get("kind") == "ctrl-f", after=mark)
        self.assertTrue(seen["prevented"])
        send_keys(wid, "x")
        state = self.wait_state(lambda r: r["field"] == "drxaft", mark, "x typed into the page")
        self.assertEqual(state["caret"], [3, 3])
        self.assertIsNone(self.find_progress(program))

        # The next one it lets go: the bar opens and takes what is typed.
        mark = len(self.standin.reports())
        send_keys(wid, "ctrl+f")
        self.standin.wait_report(lambda r: r.get("kind") == "ctrl-f" and not r["prevented"],
                                 after=mark)
        send_keys(wid, "k", "e", "s", "t", "r", "e", "l")
        self.wait_progress(program, "1 of 2")
        state = self.wait_state(lambda r: r["selection"].lower() == "kestrel", mark,
                                "the first match to be selected")
        self.assertEqual(state["at"], "first")

        mark = len(self.standin.reports())
        send_keys(wid, "Return")
        self.wait_progress(program, "2 of 2")
        state = self.wait_state(lambda r: r["at"] == "second", mark, "the second match")
        self.assertEqual(state["selection"], "kestrel")
        self.assertGreater(state["scrollY"], 1000)

        # Shift+Return goes back, and wraps from the first to the last.
        mark = len(self.standin.reports())
        send_keys(wid, "shift+Return")
        self.wait_progress(program, "1 of 2")
        self.wait_state(lambda r: r["at"] == "first", mark, "the first match again")
        send_keys(wid, "shift+Return")
        self.wait_progress(program, "2 of 2")

        send_keys(wid, "z")
        self.wait_progress(program, "No matches")
        send_keys(wid, "BackSpace")
        self.wait_progress(program, "1 of 2")

        # Escape: the page's field has the focus again, its caret where it was.
        mark = len(self.standin.reports())
        send_keys(wid, "Escape")
        wait_until(lambda: self.find_progress(program) is None, 30, 0.3, "the bar to close")
        send_keys(wid, "y")
        state = self.wait_state(lambda r: r["field"] == "drxyaft", mark,
                                "y typed into the page's field")
        self.assertEqual((state["active"], state["focused"]), ("field", True))
        # Nothing typed in the bar reached the page.
        self.assertNotIn("kestrel", state["field"])

        # A new page closes an open bar and the focus goes to it.
        mark = len(self.standin.reports())
        send_keys(wid, "ctrl+f")
        self.wait_progress(program, "1 of 2")  # the kept text is searched again
        self.standin.set_scenario(TO_FIND_PAGE + "// leave find_page\n")
        ready = self.standin.wait_report(
            lambda r: r.get("kind") == "ready" and r["search"] == "?again=1", after=mark,
            what="the page to leave")
        wait_until(lambda: self.find_progress(program) is None, 30, 0.3, "the bar to close")
        mark = len(self.standin.reports())
        send_keys(wid, "w")
        self.wait_state(lambda r: r["field"] == "drwaft", mark, "w typed into the new page")
        self.assertTrue(program.running(), self.describe(program))


if __name__ == "__main__":
    unittest.main()

"""Keyboard shortcuts reach the page before the menu: a page that handles a
Ctrl key itself (preventDefault) keeps it, a page that does not gets the
menu's action exactly once, and the keys that close, quit or minimise act
whatever the page does."""

import subprocess
import time
import unittest

from harness import WINDOW_TITLE, E2ETestCase, find_windows, send_keys, wait_window

TITLE = f"^{WINDOW_TITLE}$"


class KeysTest(E2ETestCase):
    def open_editor(self, prevent, with_wm=False, hang=False):
        if with_wm:
            self.start_wm()
        query = "?prevent=1" if prevent else ""
        if hang:
            query += "&hang=1"
        self.standin.set_scenario(
            f"if (location.pathname === '/app') location.href = '/test/keys_editor{query}';\n")
        before = len(self.standin.reports())
        program = self.start_program()
        wid = wait_window(TITLE)
        ready = self.standin.wait_report(lambda r: r.get("kind") == "ready", after=before,
                                         what="the editor page to load")
        self.assertEqual(ready["active"], "field")
        self.with_wm = with_wm
        return program, wid

    def press(self, wid, key):
        """Types key and returns the page's state once it has settled."""
        before = len(self.standin.reports())
        send_keys(wid, key, with_wm=self.with_wm)
        last = key.split("+")[-1].lower()
        return self.standin.wait_report(
            lambda r: r.get("kind") == "state" and r.get("after") == last, after=before,
            what=f"the page's state after {key}")

    def keydowns(self):
        return [(r["key"], r["shift"], r["prevented"]) for r in self.standin.reports()
                if r.get("kind") == "keydown"]

    def test_the_editing_keys_act_once_when_the_page_lets_them_go(self):
        program, wid = self.open_editor(prevent=False)
        # (key, field value after it, selection after it); one more paste,
        # undo or redo than asked for shows in the value.
        steps = [
            ("ctrl+a", "one two", (0, 7)),
            ("ctrl+x", "", (0, 0)),
            ("ctrl+v", "one two", (7, 7)),
            ("ctrl+v", "one twoone two", (14, 14)),
            ("ctrl+z", "one two", None),
            ("ctrl+z", "", None),
            ("ctrl+shift+z", "one two", None),
        ]
        for key, value, selection in steps:
            state = self.press(wid, key)
            self.assertEqual(state["field"], value, f"after {key}")
            if selection:
                self.assertEqual((state["start"], state["end"]), selection, f"after {key}")
        # Copy, then paste into the other field: the clipboard holds the copy.
        self.press(wid, "End")
        self.press(wid, "ctrl+a")
        self.press(wid, "ctrl+c")
        self.press(wid, "Tab")
        state = self.press(wid, "ctrl+v")
        self.assertEqual((state["active"], state["sink"]), ("sink", "one two"))
        seen = self.keydowns()
        for key, shift in [("a", False), ("x", False), ("v", False), ("z", False),
                           ("z", True), ("c", False)]:
            self.assertIn((key, shift, False), seen)
        self.assertTrue(program.running(), self.describe(program))

    def test_a_page_that_prevents_the_editing_keys_keeps_them(self):
        program, wid = self.open_editor(prevent=True)
        # The whole text is selected: a cut or copy would take it.
        for key in ("ctrl+x", "ctrl+c"):
            state = self.press(wid, key)
            self.assertEqual((state["field"], state["start"], state["end"]), ("one two", 0, 7))
        state = self.press(wid, "X")  # typing replaces the selection: one undo step
        self.assertEqual(state["field"], "X")
        for key in ("ctrl+z", "ctrl+shift+z", "ctrl+a", "ctrl+v",
                    # Keys that no menu item uses reach the page as well.
                    "ctrl+k", "ctrl+shift+k"):
            state = self.press(wid, key)
            self.assertEqual((state["field"], state["start"], state["end"]), ("X", 1, 1),
                             f"after {key}")
        # The other field lets its keys go: a paste there shows that nothing
        # was copied or cut.
        self.press(wid, "Tab")
        state = self.press(wid, "ctrl+v")
        self.assertEqual((state["active"], state["sink"]), ("sink", ""))
        seen = self.keydowns()
        for key, shift in [("x", False), ("c", False), ("z", False), ("z", True), ("a", False),
                           ("v", False), ("k", False), ("k", True)]:
            self.assertIn((key, shift, True), seen)
        self.assertTrue(program.running(), self.describe(program))

    def test_close_and_quit_act_after_the_page_prevented_them(self):
        for key in ("ctrl+q", "ctrl+w"):
            with self.subTest(key):
                before = len(self.standin.reports())
                program, wid = self.open_editor(prevent=True)
                send_keys(wid, key)
                self.assertEqual(program.wait_exit(10), 0, self.describe(program))
                self.assertEqual(find_windows(TITLE), [])
                letter = key[-1]
                self.assertIn((letter, False, True),
                              [(r["key"], r["shift"], r["prevented"])
                               for r in self.standin.reports()[before:]
                               if r.get("kind") == "keydown"])

    def test_a_page_stuck_in_its_key_listener_cannot_keep_the_program_from_quitting(self):
        program, wid = self.open_editor(prevent=True, hang=True)
        send_keys(wid, "ctrl+q")
        self.assertEqual(program.wait_exit(15), 0, self.describe(program))
        self.assertEqual(find_windows(TITLE), [])

    def test_minimize_acts_after_the_page_prevented_it(self):
        program, wid = self.open_editor(prevent=True, with_wm=True)
        send_keys(wid, "ctrl+m", with_wm=True)
        self.standin.wait_report(lambda r: r.get("kind") == "keydown" and r.get("key") == "m",
                                 what="the page to see Ctrl+M")

        def minimized():
            state = subprocess.run(["xprop", "-id", str(wid), "_NET_WM_STATE"],
                                   capture_output=True, text=True, timeout=10).stdout
            return "_NET_WM_STATE_HIDDEN" in state

        deadline = time.monotonic() + 5
        while not minimized() and time.monotonic() < deadline:
            time.sleep(0.1)
        self.assertTrue(minimized(), "the window was not minimised")
        self.assertTrue(program.running(), self.describe(program))


if __name__ == "__main__":
    unittest.main()

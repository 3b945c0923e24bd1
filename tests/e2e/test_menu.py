"""The menu bar, driven from the keyboard on a virtual display: the quit and
close keys, the edit commands on the page, and the menus themselves.

GTK draws the menu bar inside the main window, so its titles are not X
properties; the menus are checked by what their items do when chosen in
order (F10 opens the first menu with its first item highlighted)."""

import os
import subprocess
import time
import unittest
import uuid

from harness import (WINDOW_TITLE, E2ETestCase, accessible_names, click, find_windows,
                     screenshot, send_keys, wait_window, window_name)

TITLE = f"^{WINDOW_TITLE}$"
ABOUT_TITLE = f"^About {WINDOW_TITLE}$"


def choose(wid, *keys):
    """Types keys one at a time: a menu opened by one key takes a moment to
    map its pop-up, and a key that arrives before that is lost."""
    for key in keys:
        send_keys(wid, key)
        time.sleep(0.4)


class MenuBarTest(E2ETestCase):
    def _artifact(self, name):
        folder = os.environ.get("KV_ARTIFACTS") or self.tmp
        folder = os.path.join(folder, self.id())
        os.makedirs(folder, exist_ok=True)
        return os.path.join(folder, name)

    def test_keys_and_menu_items_that_end_the_program_with_status_0(self):
        cases = [
            # Ctrl+W alone is covered with the main window's tests.
            ("ctrl+q", ("ctrl+q",)),
            # "Allow Notifications" sits between About and Quit.
            ("Kestrovane > Quit Kestrovane", ("F10", "Down", "Down", "Return")),
            ("File > Close Window", ("F10", "Right", "Return")),
        ]
        for what, keys in cases:
            with self.subTest(what):
                program, wid, _ = self.start_and_wait_loaded()
                choose(wid, *keys)
                self.assertEqual(program.wait_exit(10), 0, self.describe(program))
                self.assertEqual(find_windows(TITLE), [])
                self.assertEqual(find_windows(pid=program.pid), [])

    def test_copy_puts_the_selected_text_on_the_clipboard(self):
        # A fresh text each run: a paste of anything else fails the test.
        text = f"kestrovane clip {uuid.uuid4().hex[:12]}"
        self.standin.set_scenario(
            "if (location.pathname === '/app') "
            f"location.href = '/test/menu_select?text=' + encodeURIComponent({text!r});\n")
        program = self.start_program()
        wid = wait_window(TITLE)
        selected = self.standin.wait_report(lambda r: r.get("kind") == "selected",
                                            what="the page to select its text")
        self.assertEqual(selected["text"], text)

        send_keys(wid, "ctrl+c")
        copied = self.standin.wait_report(lambda r: r.get("kind") == "copied",
                                          what="the engine to copy")
        self.assertTrue(copied["focused"], "the page could not focus its text field")
        # Edit ▸ Paste, chosen in the menu: the menu has the focus then.
        choose(wid, "F10", "Right", "Right", "Down", "Down", "Down", "Down", "Return")
        pasted = self.standin.wait_report(lambda r: r.get("kind") == "pasted",
                                          what="the paste into the text field")
        self.assertEqual(pasted["value"], text)
        self.assertTrue(program.running(), self.describe(program))

    def test_about_opens_a_dialog_over_the_main_window(self):
        program, wid, _ = self.start_and_wait_loaded()
        choose(wid, "F10", "Return")
        about = wait_window(ABOUT_TITLE, timeout=10)
        self.assertEqual(window_name(about), f"About {WINDOW_TITLE}")
        self.assertNotEqual(about, wid)
        # A dialog of the running program, not another process's window.
        self.assertIn(about, find_windows(pid=program.pid))
        # Tied to the main window, so that it stays above it.
        transient = subprocess.run(["xprop", "-id", str(about), "WM_TRANSIENT_FOR"],
                                   capture_output=True, text=True, timeout=10).stdout
        self.assertRegex(transient, rf"window id # {wid:#x}\b")
        # The name and version are drawn inside the dialog, out of reach of X
        # properties: the dialog's labels are read as a screen reader reads
        # them, and the saved picture shows them.
        screenshot(self._artifact("about.png"))
        names = accessible_names(program)
        self.assertIn(WINDOW_TITLE, names)
        self.assertIn(os.environ["KV_VERSION"], names)
        self.assertEqual(find_windows(TITLE), [wid])
        self.assertTrue(program.running(), self.describe(program))

    def test_a_menu_opened_with_the_pointer_has_its_items(self):
        # The menus' items are built when the user first reaches for the bar:
        # a click on the first title opens it with its items, and a click on
        # the first of them (just below the bar) opens the About dialog.
        program, wid, _ = self.start_and_wait_loaded()
        # The display outlives the test: a pointer left over the menus'
        # place would pick items for the keyboard tests that follow.
        self.addCleanup(subprocess.run, ["xdotool", "mousemove", "1400", "880"], timeout=10)
        click(wid, 20, 10)
        time.sleep(0.6)
        screenshot(self._artifact("menu-open.png"))
        click(wid, 60, 44)
        about = wait_window(ABOUT_TITLE, timeout=10)
        self.assertIn(about, find_windows(pid=program.pid))

    def test_ctrl_q_in_the_about_dialog_quits(self):
        # The dialog has the keyboard while it is up; quitting is an
        # application-wide command and must still reach the application.
        program, wid, _ = self.start_and_wait_loaded()
        choose(wid, "F10", "Return")
        about = wait_window(ABOUT_TITLE, timeout=10)
        send_keys(about, "ctrl+q")
        self.assertEqual(program.wait_exit(10), 0, self.describe(program))
        self.assertEqual(find_windows(ABOUT_TITLE), [])


if __name__ == "__main__":
    unittest.main()

"""Edit ▸ Spelling: the installed dictionaries as check items, a choice that
applies to the open page at once and is kept between runs, and a damaged
choice file that falls back to the locale's language.

A word's marks are read where the user sees them: the context menu of a
misspelt word lists the dictionaries' corrections, which are read the way a
screen reader reads them (AT-SPI, through the a11y-names helper). The page's
word, "Strase", is wrong in English and German alike, but only German offers
"Straße"; English offers its own corrections."""

import ctypes
import os
import time

from harness import (WINDOW_TITLE, E2ETestCase, accessible_names, click, send_keys, wait_until,
                     wait_window, window_geometry)
from test_page_tools import dictionary_suggestions

TITLE = f"^{WINDOW_TITLE}$"
IDENTIFIER = os.environ.get("KV_IDENTIFIER", "com.kestrovane.desktop")
TO_PAGE = "if (location.pathname === '/app') location.href = '/test/spelling_page';\n"
WORD = "Strase"
# Edit: Undo, Redo | Cut, Copy, Paste, Select All | Find…, Find Next, Find Previous | Spelling
TO_SPELLING = ("F10", "Right", "Right") + ("Down",) * 9 + ("Right",)


def installed_dictionaries():
    enchant = ctypes.CDLL("libenchant-2.so.2")
    callback = ctypes.CFUNCTYPE(None, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_char_p,
                                ctypes.c_char_p, ctypes.c_void_p)
    enchant.enchant_broker_init.restype = ctypes.c_void_p
    enchant.enchant_broker_list_dicts.argtypes = [ctypes.c_void_p, callback, ctypes.c_void_p]
    tags = set()
    broker = enchant.enchant_broker_init()
    enchant.enchant_broker_list_dicts(broker, callback(lambda tag, *_: tags.add(tag.decode())),
                                      None)
    return tags


def choose(wid, *keys):
    for key in keys:
        send_keys(wid, key)
        time.sleep(0.4)


class SpellingTest(E2ETestCase):
    def start(self):
        mark = len(self.standin.reports())
        program = self.start_program()
        wid = wait_window(TITLE)
        ready = self.standin.wait_report(lambda r: r.get("kind") == "ready", after=mark,
                                         what="the page to load")
        return program, wid, ready

    def corrections(self, program, wid, ready, expect):
        """The corrections the word's context menu offers, once they include
        `expect` (spelling starts a moment after the first load)."""
        chrome = window_geometry(wid)[3] - ready["height"]
        x, y = ready["word"][0], chrome + ready["word"][1]
        shown = []

        def menu_offers():
            click(wid, x, y, button=3)
            time.sleep(0.8)
            shown[:] = accessible_names(program)
            send_keys(wid, "Escape")
            time.sleep(0.3)
            return expect in shown
        wait_until(menu_offers, 30, 0.5, f"the context menu to offer {expect!r}")
        return shown

    def test_choosing_a_language_marks_the_page_at_once_and_is_kept(self):
        english, german = (dictionary_suggestions("en_US", WORD),
                           dictionary_suggestions("de_DE", WORD))
        self.assertIn("Straße", german)
        self.assertNotIn("Straße", english)
        self.assertTrue({"en_US", "de_DE"} <= installed_dictionaries())

        # A damaged choice (cut short) that would name German: the locale's
        # English it is.
        folder = os.path.join(self.xdg.data, IDENTIFIER)
        choice = os.path.join(folder, "spelling-languages")
        os.makedirs(folder, exist_ok=True)
        with open(choice, "w") as f:
            f.write("kestrovane-spelling 1\ncheck on\nlanguage de_DE")
        self.standin.set_scenario(TO_PAGE)
        program, wid, ready = self.start()
        shown = self.corrections(program, wid, ready, english[0])
        self.assertNotIn("Straße", shown)

        # The submenu lists each installed dictionary by its language, sorted.
        choose(wid, *TO_SPELLING)
        names = accessible_names(program)
        expected = ["Check Spelling", "English (United States)", "German (Belgium)",
                    "German (Germany)", "German (Luxembourg)"]
        # (Each item's name shows twice: the item's and its label's.)
        self.assertEqual([n for n in dict.fromkeys(names) if n in expected], expected, names)

        # German too: the open page's word gets German's corrections, no reload.
        mark = len(self.standin.reports())
        choose(wid, "Down", "Down", "Down", "Return")
        self.corrections(program, wid, ready, "Straße")
        self.assertFalse([r for r in self.standin.reports()[mark:] if r.get("kind") == "ready"])
        wait_until(lambda: os.path.exists(choice) and "de_DE" in open(choice).read(), 10, 0.2,
                   "the choice to be kept")
        with open(choice) as f:
            self.assertEqual(f.read(),
                             "kestrovane-spelling 1\ncheck on\nlanguage de_DE\nlanguage en_US\n")
        send_keys(wid, "ctrl+q")
        self.assertEqual(program.wait_exit(10), 0, self.describe(program))

        # The next run starts with it.
        program, wid, ready = self.start()
        shown = self.corrections(program, wid, ready, "Straße")
        self.assertIn(english[0], shown)
        self.assertTrue(program.running(), self.describe(program))

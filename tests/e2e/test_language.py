"""The user's language: the program's own words come from its catalogues
(the menus and the find bar read over AT-SPI, the notice bar, the prompt,
the error page read through the engine's inspector), a language without a
catalogue reads English, Hebrew lays the window and the error page out right
to left, and every locale hands pages valid language tags
(navigator.language(s) and Accept-Language agree, and Intl takes them)."""

import subprocess
import time
import unittest

from harness import (WINDOW_TITLE, accessible_names, click, send_keys, wait_until, wait_window,
                     window_size)
from page_inspector import PageInspector, free_port
from test_notifications import ASK, NotificationPage, steps
from test_spelling import TO_SPELLING

TITLE = f"^{WINDOW_TITLE}$"
LOCALE_VARIABLES = ("LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG")

# What the page makes of its languages: a number and a date formatted in
# them, which throws a RangeError for a tag Intl does not take.
PAGE_LANGUAGES = ("(function () { let number, date;"
                  " try { number = new Intl.NumberFormat(navigator.language).format(1234.5); }"
                  " catch (e) { number = String(e); }"
                  " try { date = new Date(0).toLocaleDateString(navigator.languages,"
                  " {timeZone: 'UTC'}); } catch (e) { date = String(e); }"
                  " return {language: navigator.language, languages: [...navigator.languages],"
                  " number: number, date: date}; })()")
REPORT_LANGUAGES = ("if (location.pathname === '/app')"
                    f" standinReport(Object.assign({{kind: 'languages'}}, {PAGE_LANGUAGES}));\n")
ERROR_PAGE = ("document.getElementById('retry') && {lang: document.documentElement.lang,"
              " dir: document.documentElement.dir, text: document.body.innerText}")


def locale(**values):
    """The program's locale variables: these, and none of the test's own."""
    return {name: values.get(name) for name in LOCALE_VARIABLES}


def choose(wid, *keys):
    for key in keys:
        send_keys(wid, key)
        time.sleep(0.4)


class LanguageTest(NotificationPage):
    def start_in(self, variables, scenario):
        port = free_port()
        env = dict(variables, WEBKIT_INSPECTOR_HTTP_SERVER=f"127.0.0.1:{port}")
        program, wid, _ = self.start(scenario, extra_env=env)
        page = PageInspector(port)
        self.addCleanup(page.close)
        return program, wid, page

    def names_once(self, program, expected, what):
        """The names read over AT-SPI once all of `expected` are among them."""
        return wait_until(lambda: (lambda n: n if set(expected) <= set(n) else None)(
            accessible_names(program)), 30, 0.3, what)

    def menu_items(self, program, wid, keys, expected):
        """Opens a menu with keys and checks its items read `expected`, in order."""
        choose(wid, *keys)
        names = self.names_once(program, expected, f"the menu to read {expected}")
        self.assertEqual(list(dict.fromkeys(n for n in names if n in expected)), expected)
        for _ in keys:
            send_keys(wid, "Escape")

    def error_page(self, page):
        """Stops the service and reloads: what the error page says, and its
        lang and dir."""
        self.standin.stop()
        try:
            page.evaluate("setTimeout(function () { location.reload(); }, 500)")
        except RuntimeError:
            pass  # the reload came before the answer on a busy machine
        return page.wait_for(ERROR_PAGE, what="the error page")

    def test_a_german_user_reads_german_throughout(self):
        self.start_wm()
        program, wid, page = self.start_in(
            locale(LANG="de_DE.UTF-8", LANGUAGE="de"),
            steps("window.open('https://example.com/')", ASK))

        # The page is told German, and formats in it.
        seen = page.evaluate(PAGE_LANGUAGES)
        self.assertIn(seen.pop("languages"), (["de-DE"], ["de-DE", "de"]))
        self.assertEqual(seen, {"language": "de-DE", "number": "1.234,5", "date": "1.1.1970"})
        loads = [r for r in self.standin.requests() if r["path"] == "/test/notify"]
        self.assertEqual(loads[-1]["headers"].get("accept-language"), "de-DE,de;q=0.90")

        # The menus: the application menu, File and Edit.
        self.menu_items(program, wid, ["F10"],
                        ["Info zu Kestrovane", "Benachrichtigungen erlauben", "Kestrovane beenden"])
        self.menu_items(program, wid, ["F10", "Right"], ["Fenster schließen"])
        self.menu_items(program, wid, ["F10", "Right", "Right"],
                        ["Rückgängig", "Wiederholen", "Ausschneiden", "Kopieren", "Einfügen",
                         "Alles auswählen", "Suchen…", "Weitersuchen", "Rückwärts suchen",
                         "Rechtschreibung"])
        # The dictionaries are named in German too, and sorted so.
        self.menu_items(program, wid, TO_SPELLING,
                        ["Rechtschreibung prüfen", "Deutsch (Belgien)", "Deutsch (Deutschland)",
                         "Deutsch (Luxemburg)", "Englisch (Vereinigte Staaten)"])

        # The find bar, and a search with no match.
        send_keys(wid, "ctrl+f")
        time.sleep(0.5)
        send_keys(wid, "q", "x", "z", "j")
        names = self.names_once(program, ["Keine Treffer"], "the find bar to find nothing")
        for name in ("Auf der Seite suchen", "Vorheriger Treffer", "Nächster Treffer",
                     "Schließen"):
            self.assertIn(name, names)
        send_keys(wid, "Escape")

        # A new window the user's click asked for: the notice bar.
        self.next_step(wid)
        self.names_once(program, ["Kestrovane öffnet keine neuen Fenster.", "Im Browser öffnen"],
                        "the notice bar")

        # The page asks to notify: the prompt.
        self.next_step(wid)
        prompt = wait_window("^Benachrichtigungen$")
        self.names_once(program, [f"{self.standin.origin} möchte Benachrichtigungen anzeigen",
                                  "Nicht erlauben", "Erlauben"], "the prompt")
        send_keys(prompt, "Escape", with_wm=True)

        # The service out of reach: the error page.
        shown = self.error_page(page)
        self.assertEqual((shown["lang"], shown["dir"]), ("de", "ltr"))
        for part in ("Der Dienst ist nicht erreichbar",
                     "Der Server hat die Verbindung abgelehnt; vielleicht ist er außer Betrieb",
                     "Adresse: 127.0.0.1", "Erneut versuchen",
                     "Kestrovane versucht es von selbst erneut"):
            self.assertIn(part, shown["text"])
        self.assertTrue(program.running(), self.describe(program))

    def test_french_and_japanese_menus(self):
        cases = [
            ("fr_FR.UTF-8", ["Annuler", "Rétablir", "Couper", "Copier", "Coller", "Tout sélectionner",
                    "Rechercher…"]),
            ("ja_JP.UTF-8", ["元に戻す", "やり直す", "切り取り", "コピー", "貼り付け", "すべて選択",
                    "検索…"]),
        ]
        # Their users' own locales: glibc 2.39 and later (Debian 13) ignore
        # LANGUAGE under C.UTF-8, as they always did under C.
        for lang, edit in cases:
            with self.subTest(lang):
                program, wid, _ = self.start(steps(), extra_env=locale(LANG=lang))
                self.addCleanup(program.stop)
                self.menu_items(program, wid, ["F10", "Right", "Right"], edit)
                program.stop()

    def test_a_language_without_a_catalogue_reads_english(self):
        # Swahili: the program has no catalogue for it.
        program, wid, page = self.start_in(locale(LANG="C.UTF-8", LANGUAGE="sw"), steps())
        self.assertEqual(page.evaluate("navigator.language"), "sw")
        loads = [r for r in self.standin.requests() if r["path"] == "/test/notify"]
        self.assertEqual(loads[-1]["headers"].get("accept-language"), "sw,en-US;q=0.90")
        self.menu_items(program, wid, ["F10", "Right", "Right"],
                        ["Undo", "Redo", "Cut", "Copy", "Paste", "Select All", "Find…",
                         "Find Next", "Find Previous", "Spelling"])
        shown = self.error_page(page)
        self.assertEqual((shown["lang"], shown["dir"]), ("en", "ltr"))
        for part in ("Can’t reach the service", "The server refused the connection",
                     "Address: 127.0.0.1", "Try again", "Kestrovane tries again by itself"):
            self.assertIn(part, shown["text"])

    def test_hebrew_lays_the_window_and_the_error_page_out_right_to_left(self):
        self.start_wm()
        program, wid, page = self.start_in(locale(LANG="he_IL.UTF-8", LANGUAGE="he"), steps())
        # The menu bar starts at the right: a click at its right end opens the
        # application menu, whose first item is About.
        self.addCleanup(subprocess.run, ["xdotool", "mousemove", "1400", "880"], timeout=10)
        width, _ = window_size(wid)
        click(wid, width - 20, 10)
        self.names_once(program, ["על אודות Kestrovane", "יציאה מ־Kestrovane"],
                        "the application menu at the right")
        send_keys(wid, "Escape")
        shown = self.error_page(page)
        self.assertEqual((shown["lang"], shown["dir"]), ("he", "rtl"))
        self.assertIn("לא ניתן להתחבר לשירות", shown["text"])


class PageLanguagesTest(NotificationPage):
    # Locale variables against the languages the page gets. LANGUAGE counts
    # only where gettext reads it (not under plain C), and every tag is one
    # Intl takes.
    CASES = [
        (locale(LANG="C"), ["en-US"], "1,234.5"),
        (locale(LANG="POSIX"), ["en-US"], "1,234.5"),
        (locale(LANG="C.UTF-8"), ["en-US"], "1,234.5"),
        (locale(LANG="C", LANGUAGE="de"), ["en-US"], "1,234.5"),
        (locale(LANG="de_DE.UTF-8@euro"), ["de-DE"], "1.234,5"),
        (locale(LANG="de_DE.UTF-8", LANGUAGE="de:fr"), ["de-DE", "de", "fr"], "1.234,5"),
        (locale(LANG="fr_FR.UTF-8", LC_MESSAGES="pt_BR"), ["pt-BR"], "1.234,5"),
        (locale(LANG="de_DE.UTF-8", LC_ALL="pt_BR"), ["pt-BR"], "1.234,5"),
        (locale(LANG="sr_RS.UTF-8@latin", LANGUAGE="sr@latin"), ["sr-Latn", "sr-Latn-RS"],
         "1.234,5"),
        (locale(LANG=""), ["en-US"], "1,234.5"),
        (locale(), ["en-US"], "1,234.5"),
        (locale(LANG="garbage!", LANGUAGE="::x::"), ["en-US"], "1,234.5"),
    ]

    def test_every_locale_gives_the_page_valid_language_tags(self):
        self.standin.set_scenario(REPORT_LANGUAGES)
        for variables, tags, number in self.CASES:
            shown = {k: v for k, v in variables.items() if v is not None}
            with self.subTest(str(shown)):
                before = len(self.standin.reports())
                requests = len(self.standin.requests())
                program = self.start_program(extra_env=variables)
                # One program at a time: a second would hand its start to the first.
                self.addCleanup(program.stop)
                try:
                    seen = self.standin.wait_report(lambda r: r.get("kind") == "languages",
                                                    after=before, what="the page's languages")
                    app = next(r for r in self.standin.requests()[requests:]
                               if r["path"] == "/app")
                finally:
                    program.stop()
                # WebKit 2.50 hands scripts the first language only, as
                # Safari does; the header carries them all.
                self.assertTrue(seen["languages"])
                self.assertEqual(seen["languages"], tags[:len(seen["languages"])])
                self.assertEqual(seen["language"], tags[0])
                self.assertEqual(seen["number"], number)
                self.assertNotIn("Error", seen["date"])
                self.assertEqual(app["headers"].get("accept-language"), accept_language(tags))


def accept_language(tags):
    """The header the engine sends for the page's languages."""
    return ",".join(t if i == 0 else f"{t};q=0.{100 - 10 * i:02d}" for i, t in enumerate(tags))


if __name__ == "__main__":
    unittest.main()

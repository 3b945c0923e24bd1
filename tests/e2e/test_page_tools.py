"""What the program adds to the page: finding text in it, spell checking in
its text fields, and the desktop's light or dark preference.

The find bar's text is drawn inside the window, so it is read the way a
screen reader reads it (AT-SPI, through the a11y-names helper); the page
reports its own selection, scroll position and focus. The desktop's Settings
portal is a fake of our own on the test's private session bus
(test_real_desktop.py runs the real one)."""

import ctypes
import http.server
import os
import re
import subprocess
import threading
import time
import unittest

from harness import (STANDIN_PORT, STARTUP_TIMEOUT, WINDOW_TITLE, E2ETestCase, accessible_names,
                     click, env_path, menu_bar_brightness, screenshot, send_keys, stop_process,
                     wait_until, wait_window, window_geometry)

TITLE = f"^{WINDOW_TITLE}$"
TO_FIND_PAGE = "if (location.pathname === '/app') location.href = '/test/find_page';\n"
PROGRESS = re.compile(r"^(\d+ of \d+|No matches|\d+ match(es)?)$")

# The find page with many more matches, each far from the next, so that
# every count of them keeps the page's web process busy for a while; it
# leaves for the address the test adds to the scenario as "// next: URL".
MANY = 800
TO_BUSY_FIND_PAGE = """
if (location.pathname === '/app') location.href = '/test/find_page?busy=1';
if (location.pathname === '/test/find_page' && location.search === '?busy=1') {
  addEventListener('DOMContentLoaded', () => {
    const filler = ' lorem ipsum dolor sit amet'.repeat(80);
    const box = document.createElement('div');
    for (let i = 0; i < %d; i++) {
      const p = document.createElement('p');
      p.textContent = 'kestrel' + filler;
      box.append(p);
    }
    document.body.append(box);
  });
  const poll = setInterval(async () => {
    const scenario = await (await fetch('/__scenario.js', { cache: 'no-store' })).text();
    const next = /^\\/\\/ next: (\\S+)$/m.exec(scenario);
    if (next) {
      clearInterval(poll);
      location.href = next[1];
    }
  }, 200);
}
""" % MANY


class HeldSite:
    """A site of another origin than the stand-in's, so that WebKit shows its
    page in a web process of its own; its one page (three matches) is held
    back until release()."""

    PAGE = f"""<!doctype html><meta charset="utf-8"><title>Another site</title>
<p>kestrel one</p><p>kestrel two</p><p>kestrel three</p>
<script>
addEventListener('load', () => fetch('http://127.0.0.1:{STANDIN_PORT}/__report',
    {{ method: 'POST', body: JSON.stringify({{ kind: 'other-site', origin: location.origin }}) }}));
</script>
""".encode()

    def __init__(self):
        self.asked = threading.Event()
        self.released = threading.Event()
        site = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                site.asked.set()
                site.released.wait(60)
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(site.PAGE)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                self.wfile.write(site.PAGE)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.2", 0), Handler)
        self.server.daemon_threads = True
        self.url = f"http://127.0.0.2:{self.server.server_address[1]}/page"
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def release(self):
        self.released.set()

    def close(self):
        self.released.set()
        self.server.shutdown()
        self.server.server_close()


def dictionary_suggestions(language, word):
    """What the installed dictionary suggests for word, through the spelling
    library WebKit uses."""
    enchant = ctypes.CDLL("libenchant-2.so.2")
    enchant.enchant_broker_init.restype = ctypes.c_void_p
    enchant.enchant_broker_request_dict.restype = ctypes.c_void_p
    enchant.enchant_broker_request_dict.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
    enchant.enchant_dict_suggest.restype = ctypes.POINTER(ctypes.c_char_p)
    enchant.enchant_dict_suggest.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_ssize_t,
                                             ctypes.POINTER(ctypes.c_size_t)]
    broker = enchant.enchant_broker_init()
    dictionary = enchant.enchant_broker_request_dict(broker, language.encode())
    if not dictionary:
        raise RuntimeError(f"no {language} dictionary installed")
    count = ctypes.c_size_t(0)
    found = enchant.enchant_dict_suggest(dictionary, word.encode(), -1, ctypes.byref(count))
    return [found[i].decode() for i in range(count.value)]


class PageToolsTest(E2ETestCase):
    def find_progress(self, program):
        """The find bar's match count as shown, or None when there is none."""
        return next((n for n in accessible_names(program) if PROGRESS.match(n)), None)

    def wait_progress(self, program, expected):
        shown = []

        def showing():
            label = self.find_progress(program)
            if not shown or shown[-1] != label:
                shown.append(label)
            return label == expected

        # Each typed letter starts the search and its count afresh, over some
        # 800 matches in a page the test keeps busy: on a loaded machine the
        # last count can come 30 s after the keys. Only a failure waits
        # this long.
        try:
            return wait_until(showing, STARTUP_TIMEOUT, 0.3, f"the find bar to show {expected!r}")
        except TimeoutError:
            self.fail(f"the find bar showed {shown}, never {expected!r}")

    def wait_state(self, predicate, after, what):
        try:
            return self.standin.wait_report(lambda r: r.get("kind") == "state" and predicate(r),
                                            after=after, what=what)
        except TimeoutError:
            self.fail(f"no page state for {what}: {self.standin.reports()[after:]}")

    def test_find_bar_and_spelling_in_the_page(self):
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
        # Keys typed before the page has let Ctrl+F go are the page's.
        self.wait_state(lambda r: not r["focused"], mark, "the focus to leave the page")
        send_keys(wid, "k", "e", "s", "t", "r", "e", "l")
        self.wait_progress(program, "1 of 2")
        # Each of its controls has a name a screen reader reads (GTK 4.8 named
        # the icon buttons "GtkImage", 4.18 by their tooltips).
        names = accessible_names(program)
        for name in ("Find in page", "Previous match", "Next match", "Close"):
            self.assertEqual(names.count(name), 2 if name == "Find in page" else 1, (name, names))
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
        # The page's height once the bar has gone: the new page may have
        # loaded while it was still shown.
        state = self.wait_state(lambda r: r["field"] == "drwaft", mark, "w typed into the new page")

        # Spelling: the misspelt word's context menu offers the dictionary's
        # corrections first; choosing the first one replaces the word.
        mark = len(self.standin.reports())
        chrome = window_geometry(wid)[3] - state["height"]
        x, y = ready["word"][0], chrome + ready["word"][1]
        click(wid, x, y, button=3)
        time.sleep(1.0)
        screenshot(os.path.join(self.tmp, "spelling-menu.png"))
        # The menu opens below the pointer, its first item right under it.
        click(wid, x + 40, y + 20)
        notes = self.standin.wait_report(lambda r: r.get("kind") == "notes", after=mark,
                                         what="a correction in the text field")
        self.assertIn(notes["value"], dictionary_suggestions("en_US", "helo"))

        # The menu bar's items are read by their titles, in order (GTK 4.18
        # gives them no name; 4.8 names them by their labels and shows those
        # too), and by nothing longer ("Undo Undo").
        for key in ("F10", "Right", "Right"):
            send_keys(wid, key)
            time.sleep(0.4)
        edit = ["Undo", "Redo", "Cut", "Copy", "Paste", "Select All", "Find…", "Find Next",
                "Find Previous", "Spelling"]
        names = wait_until(lambda: (lambda n: n if set(edit) <= set(n) else None)(
            accessible_names(program)), 30, 0.3, "the Edit menu's items to be read")
        self.assertEqual(list(dict.fromkeys(n for n in names if n in edit)), edit)
        send_keys(wid, "Escape")
        self.assertTrue(program.running(), self.describe(program))

    def test_find_count_stays_right_after_a_navigation_in_mid_search(self):
        site = HeldSite()
        self.addCleanup(site.close)
        self.standin.set_scenario(TO_BUSY_FIND_PAGE)
        program = self.start_program()
        wid = wait_window(TITLE)
        self.standin.wait_report(lambda r: r.get("kind") == "ready", what="the page to load")
        everywhere = MANY + 2  # and the page's own two

        # The page keeps its first Ctrl+F; the second opens the bar.
        mark = len(self.standin.reports())
        send_keys(wid, "ctrl+f")
        self.standin.wait_report(lambda r: r.get("kind") == "ctrl-f" and r["prevented"], after=mark)
        send_keys(wid, "ctrl+f")
        self.standin.wait_report(lambda r: r.get("kind") == "ctrl-f" and not r["prevented"],
                                 after=mark)
        self.wait_state(lambda r: not r["focused"], mark, "the focus to leave the page")
        send_keys(wid, "k", "e", "s", "t", "r", "e", "l")
        self.wait_progress(program, f"1 of {everywhere}")

        # The page leaves for the other site, which holds its page back: the
        # new page has started (the bar closes), the old one is still shown.
        self.standin.set_scenario(TO_BUSY_FIND_PAGE + f"// next: {site.url}\n")
        self.assertTrue(site.asked.wait(30), "the page did not leave")
        wait_until(lambda: self.find_progress(program) is None, 30, 0.3, "the bar to close")

        # Searched on the old page meanwhile: each step's count keeps the old
        # page's web process busy for long after the new page has come.
        mark = len(self.standin.reports())
        send_keys(wid, "ctrl+f")
        self.wait_progress(program, f"1 of {everywhere}")
        send_keys(wid, *["Return"] * 20)
        site.release()
        self.standin.wait_report(lambda r: r.get("kind") == "other-site", after=mark,
                                 what="the other site's page")

        # Searched again on the new page, the bar closed and opened again: its
        # count, and no answer of the old page's.
        send_keys(wid, "Escape")
        send_keys(wid, "ctrl+f")
        self.wait_progress(program, "1 of 3")
        send_keys(wid, "Return")
        self.wait_progress(program, "2 of 3")
        time.sleep(1.0)
        self.assertEqual(self.find_progress(program), "2 of 3")
        self.assertTrue(program.running(), self.describe(program))

    # ---- light or dark --------------------------------------------------------------

    def start_portal(self, scheme, hold=False):
        args = [env_path("KV_FAKE_PORTAL"), str(scheme)] + (["hold"] if hold else [])
        portal = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.addCleanup(stop_process, portal)
        self.assertEqual(portal.stdout.readline().strip(), "owned")
        return portal

    def tell(self, portal, line):
        portal.stdin.write(line + "\n")
        portal.stdin.flush()
        self.assertTrue(portal.stdout.readline().strip())  # done

    def test_page_and_widgets_follow_the_desktops_color_scheme_live(self):
        # A portal that has not answered yet must not hold up the start.
        portal = self.start_portal(1, hold=True)
        self.standin.set_scenario(
            "if (location.pathname === '/app') location.href = '/test/scheme_page';\n")
        program = self.start_program()
        wid = wait_window(TITLE)
        loaded = self.standin.wait_report(lambda r: r.get("kind") == "scheme",
                                          what="the page to load")
        self.assertEqual((loaded["why"], loaded["dark"]), ("load", False))
        light = menu_bar_brightness(wid)

        def wait_scheme(dark, after):
            return self.standin.wait_report(
                lambda r: r.get("kind") == "scheme" and r["dark"] == dark, after=after,
                what=f"the page to turn {'dark' if dark else 'light'}")

        # The answer (dark) reaches the page already shown, without a reload.
        mark = len(self.standin.reports())
        self.tell(portal, "answer")
        changed = wait_scheme(True, mark)
        self.assertEqual((changed["why"], changed["id"]), ("change", loaded["id"]))
        dark = wait_until(lambda: (lambda b: b if b < light - 60 else None)(
            menu_bar_brightness(wid)), 20, 0.3, "the menu bar to turn dark")
        # Later changes apply live: no preference (the toolkit's own light
        # look), dark, light, then dark again.
        for scheme, is_dark in (("0", False), ("1", True), ("2", False), ("1", True)):
            mark = len(self.standin.reports())
            self.tell(portal, scheme)
            changed = wait_scheme(is_dark, mark)
            self.assertEqual((changed["why"], changed["id"]), ("change", loaded["id"]))
        self.assertEqual([r for r in self.standin.reports() if r.get("why") == "load"], [loaded])
        self.assertLess(dark, light)
        self.assertTrue(program.running(), self.describe(program))


if __name__ == "__main__":
    unittest.main()

"""Clicks the program does not follow (a new window, a download) get a bar
above the page that says so and offers the browser; a page's script acting on
its own gets none. The bar is read the way a screen reader reads it (AT-SPI,
through the a11y-names helper); the browser is the open recorder."""

import os
import time
import unittest

from harness import (_run, accessible_names, click, recorded_opens, send_keys, wait_recorded,
                     wait_until, window_size)
from test_deep_links import DeepLinkTestCase
from test_menu import choose

NEW_WINDOWS = "Kestrovane does not open new windows."
DOWNLOADS = "Kestrovane does not save downloads."
DROPPED = ("The page has loaded too often in a short time, so the link was not followed. Try again"
           " in a few seconds.")
TO_PAGE = "if (location.pathname === '/app') location.href = '/test/notice_links';\n"
TO_KEYS_PAGE = "if (location.pathname === '/app') location.href = '/test/notice_links?keys=1';\n"


class NoticeBarTest(DeepLinkTestCase):
    def notices(self, program):
        return [n for n in accessible_names(program) if n in (NEW_WINDOWS, DOWNLOADS, DROPPED)]

    def wait_notice(self, program, text):
        """Waits for the bar to say text, or to be closed when text is None."""
        expected = [text] if text else []
        return wait_until(lambda: self.notices(program) == expected, 30, 0.3,
                          f"the bar to say {text!r}" if text else "the bar to close")

    def wait_key(self, after, key):
        return self.standin.wait_report(lambda r: r.get("kind") == "key" and r["key"] == key,
                                        after=after, what=f"the page to get {key}")

    def follow_link(self, program, click_link, loaded):
        """Clicks a link to a new page until it loads. WebKitGTK 2.54 drops
        a page's navigations past 200 in 10 s, the user's click too, and the
        page's own 500 clicks on its download link used them up: the bar
        then says that the link was not followed, until the engine lets
        navigations go again."""
        dropped = 0
        deadline = time.monotonic() + 30
        while True:
            reports = len(self.standin.reports())
            click_link()
            try:
                return self.standin.wait_report(loaded, after=reports, timeout=3,
                                                what="the new page"), dropped
            except TimeoutError:
                if time.monotonic() > deadline:
                    raise
            self.assertEqual(self.notices(program), [DROPPED])
            dropped += 1

    def click_column(self, wid, column):
        width, height = window_size(wid)
        click(wid, width * (2 * column + 1) // 6, height * 2 // 3)

    def test_users_clicks_get_the_bar_and_the_pages_own_get_nothing(self):
        self.standin.set_scenario(TO_PAGE)
        program, wid = self.start()
        flooded = self.standin.wait_report(lambda r: r.get("kind") == "flooded",
                                           what="the page's own clicks")
        # window.open without a gesture, and 500 clicks of the page's own on
        # each link: the page sees what it always saw, the user sees nothing.
        self.assertEqual(flooded["popup"], "null")
        time.sleep(2)
        self.assertEqual(self.notices(program), [])
        self.assertEqual(recorded_opens(self.opened), [])

        self.click_column(wid, 1)
        self.wait_notice(program, DOWNLOADS)
        names = accessible_names(program)
        self.assertIn("Open in Browser", names)
        self.assertIn("Close", names)
        # The newest notice replaces the last.
        reports = len(self.standin.reports())
        self.click_column(wid, 0)
        self.wait_notice(program, NEW_WINDOWS)

        # "Open in Browser" sits at the bar's right end, left of its close
        # button; the bar's height is what the page lost.
        shrunk = self.standin.wait_report(
            lambda r: r.get("kind") == "resize" and r["height"] < flooded["height"],
            after=reports - 1 if reports else 0, what="the page to make room for the bar")
        width, height = window_size(wid)
        bar_bottom = height - shrunk["height"]
        bar_height = flooded["height"] - shrunk["height"]
        click(wid, width - 110, bar_bottom - bar_height // 2)
        runs = wait_recorded(self.opened, 1, what="the browser to be asked")
        self.assertEqual(runs, [("default", ["https://example.com/new%20window?from=notice"])])
        self.wait_notice(program, None)

        # window.open inside the user's click: null for the page, a bar for the user.
        reports = len(self.standin.reports())
        self.click_column(wid, 2)
        opened = self.standin.wait_report(lambda r: r.get("kind") == "opened", after=reports,
                                          what="the page's window.open")
        self.assertEqual(opened["result"], "null")
        self.wait_notice(program, NEW_WINDOWS)

        self.assertEqual(len(recorded_opens(self.opened)), 1)

        # Escape closes the bar, and the page, which has the keyboard, still
        # gets the key.
        reports = len(self.standin.reports())
        send_keys(wid, "Escape")
        self.wait_notice(program, None)
        self.wait_key(reports, "Escape")

        # The close button closes it and hands the keyboard back to the page.
        self.click_column(wid, 1)
        self.wait_notice(program, DOWNLOADS)
        click(wid, width - 22, bar_bottom - bar_height // 2)
        self.wait_notice(program, None)
        reports = len(self.standin.reports())
        send_keys(wid, "x")
        self.wait_key(reports, "x")

        # A click on a link to a new page closes it: the notice spoke of the
        # page left. The click was given to that page, not to the new one,
        # whose own script then asks for new windows at once.
        self.click_column(wid, 1)
        self.wait_notice(program, DOWNLOADS)
        self.follow_link(program, lambda: click(wid, width // 2, bar_bottom + 60),
                         lambda r: r.get("kind") == "flooded" and r["search"] == "?again=1")
        time.sleep(1)
        self.wait_notice(program, None)

        # View > Open Page in Browser (the fourth menu, its second item) hands
        # on the address of the page shown, even one its script gave it
        # without a load, in the URL parser's form.
        # WebKitGTK 2.54 ignores the address change too while the new page's
        # own clicks keep its navigations held: the page tries until it takes.
        address = f"{self.standin.origin}/test/notice_links/a%20b?q=%C3%BC#top"
        deadline = time.monotonic() + 30
        while True:
            reports = len(self.standin.reports())
            send_keys(wid, "p")
            pushed = self.standin.wait_report(lambda r: r.get("kind") == "pushed", after=reports,
                                              what="the page to change its address")
            if pushed["href"] != address and time.monotonic() < deadline:
                time.sleep(1)
                continue
            break
        self.assertEqual(pushed["href"], address)
        choose(wid, "F10", "Right", "Right", "Right", "Down", "Return")
        runs = wait_recorded(self.opened, 2, what="the browser to be asked for the page")
        self.assertEqual(runs[1:], [("default", [address])])

        # Nothing was saved anywhere the program can write.
        saved = [os.path.join(d, f) for d, _, files in os.walk(self.xdg.root) for f in files
                 if f.startswith("payload")]
        self.assertEqual(saved, [])
        self.assertEqual(self.notices(program), [])
        self.assertTrue(program.running(), self.describe(program))

    def test_the_bar_offers_the_link_the_user_used_and_not_the_one_under_the_pointer(self):
        self.standin.set_scenario(TO_KEYS_PAGE)
        program, wid = self.start()
        flooded = self.standin.wait_report(lambda r: r.get("kind") == "flooded",
                                           what="the page with its field focused")
        # The pointer rests on the first column's new-window link.
        width, height = window_size(wid)
        _run(["xdotool", "mousemove", "--window", str(wid), str(width // 6), str(height * 2 // 3)])

        # A Space typed into the field, on which the page asks to open an
        # address: keys typed are no click on a link, so no bar.
        reports = len(self.standin.reports())
        send_keys(wid, "space")
        self.standin.wait_report(lambda r: r.get("kind") == "typed-refused", after=reports,
                                 what="the page's call as a key is typed")
        time.sleep(1.5)
        self.assertEqual(self.notices(program), [])

        # Tab to the second link and Enter: the bar names that link's host,
        # and "Open in Browser" opens it.
        reports = len(self.standin.reports())
        send_keys(wid, "Tab")
        time.sleep(0.3)
        send_keys(wid, "Return")
        self.wait_notice(program, NEW_WINDOWS)
        names = accessible_names(program)
        self.assertIn("other.example", names)
        self.assertNotIn("example.com", names)
        shrunk = self.standin.wait_report(
            lambda r: r.get("kind") == "resize" and r["height"] < flooded["height"],
            after=reports, what="the page to make room for the bar")
        bar_height = flooded["height"] - shrunk["height"]
        width, height = window_size(wid)
        click(wid, width - 110, height - shrunk["height"] - bar_height // 2)
        runs = wait_recorded(self.opened, 1, what="the browser to be asked")
        self.assertEqual(runs, [("default", ["https://other.example/tabbed"])])
        self.assertTrue(program.running(), self.describe(program))


if __name__ == "__main__":
    unittest.main()

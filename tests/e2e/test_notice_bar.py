"""Clicks the program does not follow (a new window, a download) get a bar
above the page that says so and offers the browser; a page's script acting on
its own gets none. The bar is read the way a screen reader reads it (AT-SPI,
through the a11y-names helper); the browser is the open recorder."""

import os
import subprocess
import time
import unittest

from harness import (click, env_path, recorded_opens, wait_recorded, wait_until,
                     window_size)
from test_deep_links import DeepLinkTestCase

NEW_WINDOWS = "Kestrovane does not open new windows."
DOWNLOADS = "Kestrovane does not save downloads."
TO_PAGE = "if (location.pathname === '/app') location.href = '/test/notice_links';\n"


class NoticeBarTest(DeepLinkTestCase):
    def names(self, program):
        result = subprocess.run([env_path("KV_A11Y_NAMES"), str(program.pid)],
                                capture_output=True, text=True, timeout=60)
        return result.stdout.splitlines()

    def notices(self, program):
        return [n for n in self.names(program) if n in (NEW_WINDOWS, DOWNLOADS)]

    def wait_notice(self, program, text):
        return wait_until(lambda: self.notices(program) == [text], 30, 0.3,
                          f"the bar to say {text!r}")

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
        self.assertIn("Open in Browser", self.names(program))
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
        wait_until(lambda: self.notices(program) == [], 30, 0.3, "the bar to close")

        # window.open inside the user's click: null for the page, a bar for the user.
        reports = len(self.standin.reports())
        self.click_column(wid, 2)
        opened = self.standin.wait_report(lambda r: r.get("kind") == "opened", after=reports,
                                          what="the page's window.open")
        self.assertEqual(opened["result"], "null")
        self.wait_notice(program, NEW_WINDOWS)

        # Nothing was saved anywhere the program can write.
        saved = [os.path.join(d, f) for d, _, files in os.walk(self.xdg.root) for f in files
                 if f.startswith("payload")]
        self.assertEqual(saved, [])
        self.assertEqual(len(recorded_opens(self.opened)), 1)
        self.assertTrue(program.running(), self.describe(program))


if __name__ == "__main__":
    unittest.main()

"""Links in the service's pages that ask for a new window, clicked with the real
pointer: the shell's link-click script takes them over, and since the
service's pages may not call the opener they open nothing at all."""

import unittest

from harness import (WINDOW_TITLE, click, find_windows, is_load_report, is_page_request,
                     service_requests, window_size)
from test_deep_links import DeepLinkTestCase

TO_LINKS_PAGE = """
if (location.pathname === '/app') addEventListener('load', () => { location.href = '/test/links_blank'; });
"""


class NewWindowLinkTest(DeepLinkTestCase):
    def click_column(self, wid, column, after):
        """Clicks the middle of one of the page's three link columns and
        returns the page's report of that click."""
        width, height = window_size(wid)
        click(wid, width * (2 * column + 1) // 6, height * 2 // 3)
        return self.standin.wait_report(lambda r: r.get("kind") == "click", after=after,
                                        what=f"the page to see a click in column {column}")

    def test_new_window_links_on_a_service_page_open_nothing(self):
        self.standin.set_scenario(TO_LINKS_PAGE)
        program, wid = self.start()
        self.standin.wait_report(is_load_report("links_blank"), what="the links page")
        requests = len(self.standin.requests())

        for column, anchor in [(0, "blank-web"), (1, "blank-service")]:
            with self.subTest(anchor=anchor):
                seen = self.click_column(wid, column, len(self.standin.reports()))
                self.assertEqual(seen["id"], anchor)
                self.assertEqual(seen["loads"], 1)
                # Taken over by the link-click script, so the web view does not
                # follow it, and the opener refuses the service's page.
                self.assertTrue(seen["defaultPrevented"], seen)
        runs, address = self.open_sentinel(0)
        self.assertEqual(runs, [("default", [address])])
        self.assertEqual(service_requests(self.standin, requests), [])
        self.assertEqual(find_windows(pid=program.pid), [wid])
        self.assertEqual(find_windows(f"^{WINDOW_TITLE}$"), [wid])

        # The same page is still shown and an ordinary link still works there:
        # the clicks above did land where they were aimed.
        reports = len(self.standin.reports())
        seen = self.click_column(wid, 2, reports)
        self.assertEqual((seen["id"], seen["loads"], seen["defaultPrevented"]),
                         ("same-window", 1, False))
        self.standin.wait_request(is_page_request("/test/links_landing", "via=same"),
                                  after=requests, what="the same-window link to load")
        self.standin.wait_report(is_load_report("links_landing"), after=reports)
        self.assertNotIn(("/test/links_landing", "via=blank"), service_requests(self.standin))
        self.assertTrue(program.running(), self.describe(program))


if __name__ == "__main__":
    unittest.main()

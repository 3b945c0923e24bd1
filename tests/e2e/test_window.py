"""The main window and its web view, driven through the real program on a
virtual display against the stand-in service."""

import os
import signal
import time
import unittest

from harness import (WINDOW_TITLE, E2ETestCase, click, find_windows, is_load_report, is_page_request,
                     pid_alive, resize_window, wait_until, window_name, window_size)

TITLE = f"^{WINDOW_TITLE}$"

# Reports the viewport once the page has loaded and again on every resize.
REPORT_VIEWPORT = """
if (location.pathname === '/app') {
  addEventListener('load', () => {
    standinReport({kind: 'viewport', w: innerWidth, h: innerHeight});
    addEventListener('resize', () => standinReport({kind: 'viewport', w: innerWidth, h: innerHeight}));
  });
}
"""


class MainWindowTest(E2ETestCase):
    def test_start_loads_the_app_and_ctrl_w_ends_with_status_0(self):
        self.standin.set_scenario(REPORT_VIEWPORT + """
if (location.pathname === '/app') {
  addEventListener('load', () => {
    document.title = 'Inbox (3) - somewhere else';
    standinReport({kind: 'title-changed', title: document.title});
  });
}
""")
        program, wid, _ = self.start_and_wait_loaded()

        first = self.standin.wait_request(is_page_request("/app"), what="GET /app")
        self.assertEqual(first["query"], "client=desktop")
        viewport = self.standin.wait_report(lambda r: r.get("kind") == "viewport")
        self.assertEqual((viewport["w"], viewport["h"]), (1440, 900), self.describe(program))
        width, height = window_size(wid)
        self.assertEqual(width, 1440)
        self.assertGreaterEqual(height, 900)

        self.standin.wait_report(lambda r: r.get("kind") == "title-changed")
        time.sleep(0.5)  # a title change would reach the X server within a frame or two
        self.assertEqual(window_name(wid), WINDOW_TITLE)

        self.assertEqual(self.close_with_ctrl_w(program, wid), 0, self.describe(program))
        self.assertEqual(find_windows(TITLE), [])

    def test_window_cannot_shrink_below_minimum_and_has_no_maximum(self):
        self.start_wm()
        self.standin.set_scenario(REPORT_VIEWPORT)
        program, wid, _ = self.start_and_wait_loaded()
        viewport = self.standin.wait_report(lambda r: r.get("kind") == "viewport")
        # Window chrome inside the X window (a menu bar) does not count as content.
        chrome_w = window_size(wid)[0] - viewport["w"]
        chrome_h = window_size(wid)[1] - viewport["h"]

        for width, height in [(600, 400), (1500, 500), (800, 1000), (300, 200), (1800, 1100)]:
            with self.subTest(request=(width, height)):
                content = (max(width - chrome_w, 1024), max(height - chrome_h, 700))
                expected = (content[0] + chrome_w, content[1] + chrome_h)
                mark = len(self.standin.reports())
                size = resize_window(wid, width, height, expected)
                self.assertEqual(size, expected)
                # The web view follows the content area.
                self.standin.wait_report(
                    lambda r: r.get("kind") == "viewport" and (r["w"], r["h"]) == content,
                    after=mark, what=f"the page to see a {content} viewport")
        self.assertTrue(program.running(), self.describe(program))

    def test_cookies_survive_a_restart(self):
        # The page sets a cookie of its own, then the service sets its HttpOnly
        # session cookie on the sign-in page.
        self.standin.set_scenario("""
if (location.pathname === '/app') {
  addEventListener('load', () => {
    if (!document.cookie.includes('kv_page=')) {
      document.cookie = 'kv_page=from-page; Max-Age=86400; Path=/';
      location.href = '/app/desktop-auth?token=e2e-token';
    }
  });
}
""")
        program, wid, first_load = self.start_and_wait_loaded()
        self.assertEqual(first_load["session"], "signed-out")
        self.standin.wait_report(is_load_report("desktop-auth"), what="the sign-in page")
        self.assertEqual(self.close_with_ctrl_w(program, wid), 0, self.describe(program))

        self.standin.reset()
        program, wid, second_load = self.start_and_wait_loaded()
        request = self.standin.wait_request(is_page_request("/app"))
        cookies = request["headers"].get("cookie", "")
        self.assertIn("kv_page=from-page", cookies)
        self.assertRegex(cookies, r"(^|; )kv_session=[^;]+")
        self.assertEqual(second_load["session"], "signed-in")
        self.assertEqual(self.close_with_ctrl_w(program, wid), 0, self.describe(program))

    def test_local_storage_written_just_before_closing_survives(self):
        self.standin.set_scenario("""
if (location.pathname === '/app') {
  addEventListener('load', () => {
    const previous = localStorage.getItem('kv-e2e');
    const written = 'value-' + Date.now();
    localStorage.setItem('kv-e2e', written);
    standinReport({kind: 'storage', previous: previous, written: written});
  });
}
""")
        is_storage = lambda r: r.get("kind") == "storage"
        program = self.start_program()
        report = self.standin.wait_report(is_storage)
        wid = find_windows(TITLE)[0]
        # Close at once: the engine writes local storage lazily.
        self.assertEqual(self.close_with_ctrl_w(program, wid), 0, self.describe(program))
        self.assertIsNone(report["previous"])

        self.standin.reset()
        program = self.start_program()
        again = self.standin.wait_report(is_storage)
        self.assertEqual(again["previous"], report["written"])

    def test_killed_web_process_reloads_the_page_shown(self):
        self.standin.set_scenario("""
if (location.pathname === '/app') addEventListener('load', () => { location.href = '/test/second'; });
""")
        program = self.start_program()
        self.standin.wait_report(is_load_report("second"), what="the second page")
        wid = find_windows(TITLE)[0]
        victims = wait_until(program.web_processes, 10, what="a web process")
        mark_requests = len(self.standin.requests())
        mark_reports = len(self.standin.reports())

        for pid in victims:
            os.kill(pid, signal.SIGKILL)
        wait_until(lambda: not any(pid_alive(p) for p in victims), 5, what="the kill")

        self.standin.wait_request(is_page_request("/test/second"), after=mark_requests,
                                  what="the second page to be requested again")
        self.standin.wait_report(is_load_report("second"), after=mark_reports,
                                 what="the second page to load again")
        later = [r["path"] for r in self.standin.requests()[mark_requests:]]
        self.assertNotIn("/app", later)
        self.assertTrue(program.running(), self.describe(program))
        self.assertEqual(find_windows(TITLE), [wid])
        self.assertTrue(set(program.web_processes()).isdisjoint(victims))

    def test_window_open_returns_null_and_opens_no_window(self):
        # window.open needs a user gesture, or the engine's pop-up blocking alone
        # would return null: the page covers itself with a button to click.
        self.standin.set_scenario("""
if (location.pathname === '/app') {
  addEventListener('load', () => {
    const b = document.createElement('button');
    b.textContent = 'open';
    b.style.cssText = 'position:fixed;inset:0;width:100%;height:100%;z-index:99999';
    b.addEventListener('click', () => {
      const activation = navigator.userActivation ? navigator.userActivation.isActive : null;
      const a = window.open('https://example.com/popup', '_blank');
      const b2 = window.open('/test/second', 'named', 'width=400,height=300');
      standinReport({kind: 'opened', first: a === null, second: b2 === null, activation: activation});
    });
    document.body.appendChild(b);
    standinReport({kind: 'button-ready'});
  });
}
""")
        program = self.start_program()
        self.standin.wait_report(lambda r: r.get("kind") == "button-ready")
        wid = find_windows(TITLE)[0]
        click(wid, 700, 450)

        report = self.standin.wait_report(lambda r: r.get("kind") == "opened",
                                          what="the page's window.open results")
        self.assertIsNot(report["activation"], False, "the click was not a user gesture")
        self.assertTrue(report["first"])
        self.assertTrue(report["second"])
        time.sleep(1.0)  # give a wrongly created window time to map
        self.assertEqual(find_windows(pid=program.pid), [wid])
        self.assertEqual(find_windows(TITLE), [wid])
        paths = [r["path"] for r in self.standin.requests()]
        self.assertNotIn("/test/second", paths)

    def test_second_start_exits_0_and_opens_no_window(self):
        first, wid, _ = self.start_and_wait_loaded()
        app_loads = len([r for r in self.standin.requests() if r["path"] == "/app"])

        for args in [(), ("kestrovane://auth?token=second-start",)]:
            with self.subTest(args=args):
                second = self.start_program(*args)
                status = second.wait_exit(15)
                self.assertEqual(status, 0, self.describe(second))
                self.assertEqual(find_windows(pid=second.pid), [])
                self.assertEqual(find_windows(TITLE), [wid])
                self.assertTrue(first.running(), self.describe(first))

        # A start without URLs neither reloads nor replaces the page.
        self.assertEqual(len([r for r in self.standin.requests()
                              if r["path"] == "/app" and r["query"] == "client=desktop"]),
                         app_loads)


if __name__ == "__main__":
    unittest.main()

"""The program takes no options: whatever arguments it is started with, a
first start opens the window and a second start hands over, and the links
among the arguments are acted on. Nothing is printed about options and the
exit status stays 0."""

import unittest

from harness import (WINDOW_TITLE, E2ETestCase, find_windows, is_load_report, wait_window)

TITLE = f"^{WINDOW_TITLE}$"
AUTH = "/app/desktop-auth"

# Arguments, and the token their sign-in link carries (None: no link).
CASES = [
    (("--help",), None),
    (("--bogus",), None),
    (("-x", "kestrovane://auth?token=t"), "t"),
    (("--gapplication-service", "--", "kestrovane://auth?token=after-dashes", "-h"),
     "after-dashes"),
]


class ArgumentsTest(E2ETestCase):
    def assert_quiet(self, program):
        _, err = program.output()
        for word in ("Usage", "Unknown option", "--help-all", "Application Options"):
            self.assertNotIn(word, err)

    def wait_signed_in(self, token, after):
        return self.standin.wait_request(
            lambda r: r["path"] == AUTH and r["query"] == f"token={token}", after=after,
            what=f"the sign-in page with token {token}")

    def test_a_first_start_with_any_arguments_opens_the_window(self):
        for args, token in CASES:
            with self.subTest(args=args):
                requests = len(self.standin.requests())
                reports = len(self.standin.reports())
                program = self.start_program(*args)
                wid = wait_window(TITLE)
                # A link at the first start replaces the app page's load.
                page = "desktop-auth" if token else "app"
                self.standin.wait_report(is_load_report(page), after=reports,
                                         what=f"the {page} page to load")
                if token:
                    self.wait_signed_in(token, requests)
                self.assertTrue(program.running(), self.describe(program))
                self.assertEqual(self.close_with_ctrl_w(program, wid), 0, self.describe(program))
                self.assert_quiet(program)

    def test_a_second_start_with_any_arguments_hands_over(self):
        first, wid, _ = self.start_and_wait_loaded()
        for args, token in CASES:
            with self.subTest(args=args):
                requests = len(self.standin.requests())
                second = self.start_program(*args)
                self.assertEqual(second.wait_exit(15), 0, self.describe(second))
                self.assert_quiet(second)
                if token:
                    self.wait_signed_in(token, requests)
                self.assertEqual(find_windows(TITLE), [wid])
        self.assertTrue(first.running(), self.describe(first))

    def test_a_start_without_a_display_fails_with_the_start_up_status(self):
        program = self.start_program("kestrovane://auth?token=no-display",
                                     extra_env={"DISPLAY": None, "WAYLAND_DISPLAY": None})
        self.assertEqual(program.wait_exit(15), 101, self.describe(program))
        _, err = program.output()
        self.assertIn("unable to open a display", err)


if __name__ == "__main__":
    unittest.main()

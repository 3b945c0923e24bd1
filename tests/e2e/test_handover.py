"""A link handed to a second start is never dropped: when the instance that
owns the application's bus name never answers, the program starts on its own
with the link; two starts at once end with one window that has the link."""

import os
import subprocess
import unittest

from harness import (STARTUP_TIMEOUT, WINDOW_TITLE, E2ETestCase, env_path, find_windows,
                     is_load_report, wait_window)

TITLE = f"^{WINDOW_TITLE}$"
AUTH = "/app/desktop-auth"


class HandoverTest(E2ETestCase):
    # The link's page loads once a window has started cold, two programs at
    # once on a busy machine.
    def signed_in(self, token, after, timeout=STARTUP_TIMEOUT):
        return self.standin.wait_request(
            lambda r: r["path"] == AUTH and r["query"] == f"token={token}", after=after,
            timeout=timeout, what=f"the sign-in page with token {token}")

    def test_a_link_reaches_a_window_when_the_running_instance_never_answers(self):
        identifier = os.environ["KV_IDENTIFIER"]
        path = "/" + identifier.replace(".", "/").replace("-", "_")
        owner = subprocess.Popen([env_path("KV_SILENT_OWNER"), identifier, path],
                                 stdout=subprocess.PIPE)
        self.addCleanup(lambda: (owner.kill(), owner.wait(), owner.stdout.close()))
        self.assertEqual(owner.stdout.readline(), b"owned\n")

        requests = len(self.standin.requests())
        program = self.start_program("kestrovane://auth?token=held")
        # The launcher and then the windowed program each wait for the owner
        # before the window runs on its own.
        self.signed_in("held", requests, timeout=STARTUP_TIMEOUT + 20)
        wid = wait_window(TITLE)
        self.assertTrue(program.running(), self.describe(program))
        self.assertEqual(self.close_with_ctrl_w(program, wid), 0, self.describe(program))
        self.assertIsNone(owner.poll(), "the silent owner should still hold the name")

    def test_two_starts_at_once_end_with_one_window_that_has_the_link(self):
        requests = len(self.standin.requests())
        # Each start's trace of where its links went, shown when this fails.
        trace = {"G_MESSAGES_DEBUG": "kv-handover"}
        first = self.start_program(extra_env=trace)
        second = self.start_program("kestrovane://auth?token=racing", extra_env=trace)
        try:
            self.signed_in("racing", requests)
        except TimeoutError as error:
            self.fail(f"{error}\nfirst:{self.describe(first)}\nsecond:{self.describe(second)}")
        wid = wait_window(TITLE)
        # One of the two ended after handing over; the other is the window.
        statuses = []
        for program in (first, second):
            try:
                statuses.append(program.wait_exit(5))
            except TimeoutError:
                statuses.append(None)
        self.assertEqual(sorted(statuses, key=str), [0, None], statuses)
        self.assertEqual(find_windows(TITLE), [wid])


if __name__ == "__main__":
    unittest.main()

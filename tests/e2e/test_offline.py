"""The service out of reach: the program's error page in place of the page
that failed, and recovery by itself once the service answers again, with the
stand-in stopped and started under the running program."""

import socket
import struct
import threading
import time
import tkinter
import unittest

from harness import (STANDIN_PORT, WINDOW_TITLE, E2ETestCase, Standin, deliver_links,
                     is_load_report, send_keys, wait_until, wait_window)

TITLE = f"^{WINDOW_TITLE}$"
REFUSED = "The server refused the connection; it may be down or restarting."
RESET = "The connection to the server was interrupted."
# The longest wait between retries, plus time for the page to load.
RECOVERY_TIMEOUT = 75

def clipboard_text():
    """The text on the X clipboard, or "" when none is offered."""
    root = tkinter.Tk()
    root.withdraw()
    try:
        return root.clipboard_get()
    except tkinter.TclError:
        return ""
    finally:
        root.destroy()


def copy_page_text(wid, expected, timeout=20):
    """Selects the whole page and copies it, as a user would, until the copied
    text holds `expected`; returns that text."""
    def copied():
        send_keys(wid, "ctrl+a")
        send_keys(wid, "ctrl+c")
        time.sleep(0.2)
        text = clipboard_text()
        return text if expected in text else None
    return wait_until(copied, timeout, 0.3, f"the page to show {expected!r}")


class ResettingServer:
    """Listens on the stand-in's port and breaks every connection off at once
    (a reset), noting when each one arrived: a service that is up but
    failing, whose log is the program's retry schedule."""

    def __init__(self, port=STANDIN_PORT):
        self.arrivals = []
        self._sock = socket.socket()
        self._sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self._sock.bind(("127.0.0.1", port))
        self._sock.listen(16)
        self._sock.settimeout(0.1)
        self._running = True
        self._thread = threading.Thread(target=self._serve, daemon=True)
        self._thread.start()

    def _serve(self):
        while self._running:
            try:
                conn, _ = self._sock.accept()
            except socket.timeout:
                continue
            self.arrivals.append(time.monotonic())
            # At once, without waiting for the request: the engine may open
            # a spare connection that never sends one.
            conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            conn.close()

    def attempts(self):
        """Arrival times with connections less than 0.3 s apart counted once
        (the network stack may open a second connection for one load)."""
        grouped = []
        for t in list(self.arrivals):
            if not grouped or t - grouped[-1][-1] > 0.3:
                grouped.append([t])
            else:
                grouped[-1].append(t)
        return [g[0] for g in grouped]

    def stop(self):
        self._running = False
        self._thread.join(5)
        self._sock.close()


class OfflineTest(E2ETestCase):
    def restart_standin(self):
        self.standin.stop()
        self.standin = Standin(self.standin_binary, self.pages, log_dir=self.tmp)
        return self.standin

    def test_start_while_down_shows_the_error_page_and_loads_by_itself(self):
        self.standin.stop()
        program = self.start_program()
        wid = wait_window(TITLE)

        text = copy_page_text(wid, "Try again")
        for part in ("Kestrovane", REFUSED, "127.0.0.1", "tries again by itself"):
            self.assertIn(part, text, self.describe(program))
        # Not the engine's own line, and no address parts beyond the host.
        self.assertNotIn("Could not connect", text)
        self.assertNotIn("47613", text)
        self.assertNotIn("client=desktop", text)

        standin = self.restart_standin()
        standin.wait_report(is_load_report("app"), timeout=RECOVERY_TIMEOUT,
                            what="the app page to load by itself")
        first = standin.requests()[0]
        self.assertEqual((first["path"], first["query"]), ("/app", "client=desktop"))
        self.assertTrue(program.running(), self.describe(program))

    def test_sign_in_while_down_retries_the_sign_in_address(self):
        program, wid, _ = self.start_and_wait_loaded()
        self.standin.stop()
        deliver_links(self, "kestrovane://auth?token=a%2Bb%3Cc")
        text = copy_page_text(wid, REFUSED)
        self.assertIn("127.0.0.1", text)

        standin = self.restart_standin()
        loaded = standin.wait_report(is_load_report("desktop-auth"), timeout=RECOVERY_TIMEOUT,
                                     what="the sign-in page to load by itself")
        self.assertEqual(loaded["token"], "a+b<c")
        # The sign-in address is retried, not the start address.
        paths = [(r["path"], r["query"]) for r in standin.requests() if r["method"] == "GET"]
        self.assertEqual(paths[0], ("/app/desktop-auth", "token=a%2Bb%3Cc"), paths)
        self.assertNotIn(("/app", "client=desktop"), paths)
        self.assertTrue(program.running(), self.describe(program))

    def test_retries_wait_longer_each_time(self):
        self.standin.stop()
        server = ResettingServer()
        self.addCleanup(server.stop)
        program = self.start_program()
        wid = wait_window(TITLE)

        # Retries one, two and four seconds apart. The engine may connect
        # ahead of the first request, so the pattern is found by its end.
        def schedule():
            attempts = server.attempts()
            gaps = [b - a for a, b in zip(attempts, attempts[1:])]
            return len(gaps) >= 3 and gaps[-1] > 3 and gaps[-3:]
        try:
            gaps = wait_until(schedule, 25, 0.1, "retries one, two and four seconds apart")
        except TimeoutError:
            raise AssertionError(f"connections at {server.arrivals}") from None
        for gap, expected in zip(gaps, (1, 2, 4)):
            self.assertGreater(gap, expected * 0.8, gaps)
            self.assertLess(gap, expected * 1.5 + 0.5, gaps)
        copy_page_text(wid, RESET)
        self.assertTrue(program.running(), self.describe(program))

    def test_try_again_retries_at_once(self):
        self.standin.stop()
        program = self.start_program()
        wid = wait_window(TITLE)
        # The window is shown as the first load starts; the load fails once
        # the engine's processes are up, well after that.
        appeared = time.monotonic() - 0.5
        copy_page_text(wid, REFUSED)
        shown = time.monotonic()
        # The first failure lies between `appeared` and `shown`, and the
        # timer retries 1, 3, 7, 15, 31 s after it: after one retry at most
        # k s after `shown` the next comes no sooner than `appeared` plus the
        # next step. In such a gap only the button can load the page.
        steps = [(k, after) for k, after in ((7, 15), (15, 31), (31, 63))
                 if shown + k + 4 < appeared + after]
        self.assertTrue(steps, "the error page came too late to tell")
        quiet_from, quiet_until = shown + steps[0][0], appeared + steps[0][1]
        time.sleep(max(0, quiet_from + 0.2 - time.monotonic()))
        self.standin = Standin(self.standin_binary, self.pages, log_dir=self.tmp)

        # The button has the focus, so Return presses it.
        send_keys(wid, "Return")
        self.standin.wait_report(is_load_report("app"), timeout=RECOVERY_TIMEOUT,
                                 what="the app page after Try again")
        self.assertLess(time.monotonic(), quiet_until,
                        "the page loaded only when the timer retried")
        self.assertTrue(program.running(), self.describe(program))


if __name__ == "__main__":
    unittest.main()

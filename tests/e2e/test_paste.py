"""A picture on the X clipboard pasted into a service's page: the page's
paste event gets it as one file; text still pastes as text; a page that
keeps Ctrl+V gets nothing; a picture past the size limit pastes nothing and
the program stays up."""

import os
import struct
import subprocess
import time
import unittest
import zlib

from harness import WINDOW_TITLE, E2ETestCase, send_keys, stop_process, wait_until, wait_window

TITLE = f"^{WINDOW_TITLE}$"
LIMIT = 20 * 1024 * 1024


def png(path, width, height, level=9):
    """A valid RGB PNG of noise (which does not compress), written to path."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    rows = b"".join(b"\0" + os.urandom(width * 3) for _ in range(height))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(rows, level)))
        f.write(chunk(b"IEND", b""))
    return os.path.getsize(path)


class PasteTest(E2ETestCase):
    def setUp(self):
        super().setUp()
        self.xclip = None
        self.addCleanup(self.release_clipboard)

    def release_clipboard(self):
        if self.xclip:
            stop_process(self.xclip)
            self.xclip = None

    def own_clipboard(self, kind, data=None, path=None):
        """Puts data (or the file at path) on the clipboard as kind, held by
        an xclip in the foreground until the next call."""
        self.release_clipboard()
        source = open(path, "rb") if path else subprocess.PIPE
        self.xclip = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard", "-t", kind,
                                       "-i"], stdin=source, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL)
        if path:
            source.close()
        else:
            self.xclip.stdin.write(data)
            self.xclip.stdin.close()

        def offered():
            out = subprocess.run(["xclip", "-selection", "clipboard", "-o", "-t", "TARGETS"],
                                 capture_output=True, timeout=10).stdout.decode()
            return kind in out.split()
        wait_until(offered, 10, 0.05, f"xclip to offer {kind}")
        # The program hears of the new owner on its own, just after.
        time.sleep(0.3)

    def pastes(self, after):
        return [r for r in self.standin.reports()[after:] if r.get("kind") == "paste"]

    def paste(self, wid, what):
        """Ctrl+V; the page's next paste report."""
        before = len(self.standin.reports())
        send_keys(wid, "ctrl+v")
        return self.standin.wait_report(lambda r: r.get("kind") == "paste", after=before,
                                        what=f"the page's paste event for {what}")

    def test_pictures_text_a_page_that_keeps_the_key_and_a_picture_too_large(self):
        self.standin.set_scenario(
            "if (location.pathname === '/app') location.href = '/test/paste';\n")
        before = len(self.standin.reports())
        program = self.start_program()
        wid = wait_window(TITLE)
        ready = self.standin.wait_report(lambda r: r.get("kind") == "ready", after=before,
                                         what="the paste page to load")
        self.assertEqual(ready["active"], "editor")

        # A screenshot: one file, as a browser hands it over, and nothing inserted.
        small = os.path.join(self.tmp, "shot.png")
        size = png(small, 64, 48)
        self.own_clipboard("image/png", path=small)
        start = len(self.standin.reports())
        event = self.paste(wid, "a picture")
        self.assertEqual(event["files"], [{"name": "image.png", "type": "image/png", "size": size}])
        self.assertEqual(event["items"], [{"kind": "file", "type": "image/png"}])
        self.assertEqual((event["target"], event["cancelable"], event["bubbles"]),
                         ("editor", True, True))
        self.assertEqual(event["editor"], "start")

        # Past the limit: nothing at all reaches the page; the text pasted
        # next is the page's next paste event.
        large = os.path.join(self.tmp, "large.png")
        self.assertGreater(png(large, 2900, 3700, level=0), 30 * 1024 * 1024)
        self.own_clipboard("image/png", path=large)
        send_keys(wid, "ctrl+v")
        wait_until(lambda: "nothing was pasted" in program.output()[1], 30, 0.1,
                   "the refusal of the large picture")
        self.own_clipboard("text/plain", data="pasted text".encode())
        event = self.paste(wid, "text")
        self.assertIn("text/plain", event["types"])
        self.assertEqual(event["files"], [])
        self.assertEqual(event["editor"], "startpasted text")
        self.assertEqual(len(self.pastes(start)), 2, self.pastes(start))

        # A page that prevents Ctrl+V keeps it: no paste event of any kind.
        self.own_clipboard("image/png", path=small)
        before = len(self.standin.reports())
        send_keys(wid, "Tab")
        self.standin.wait_report(lambda r: r.get("kind") == "focus", after=before,
                                 what="the guarded editor's focus")
        send_keys(wid, "ctrl+v")
        self.standin.wait_report(lambda r: r.get("kind") == "prevented", after=before,
                                 what="the page to prevent Ctrl+V")
        # Back in the first editor the same picture pastes: had the guarded
        # one been given it, its event would have come first.
        send_keys(wid, "shift+Tab")
        event = self.paste(wid, "the picture again")
        self.assertEqual((event["target"], event["files"][0]["size"]), ("editor", size))
        self.assertEqual(len(self.pastes(before)), 1, self.pastes(before))
        self.assertTrue(program.running(), self.describe(program))


if __name__ == "__main__":
    unittest.main()

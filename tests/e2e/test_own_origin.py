"""The shell's own origin, kvapp://localhost, as the real program serves it:
every path, known or not, shows the placeholder page of web/index.html.

The placeholder has no script and the call gate grants a remote page nothing,
so the page cannot say what it received; instead the window's picture of
each address is compared with the placeholder's own markup drawn by the same
engine in the same window (written into a page of the service)."""

import json
import os
import re
import subprocess
import unittest

from harness import WINDOW_TITLE, E2ETestCase, wait_until, wait_window

TITLE = f"^{WINDOW_TITLE}$"
PLACEHOLDER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "web",
                           "index.html")
BACKGROUND = bytes((9, 9, 11))  # the placeholder's #09090b
PATHS = ["/", "/index.html", "/index", "/no/such/thing"]


def window_pixels(wid):
    """The window's picture as 8-bit PPM bytes (header and pixels)."""
    return subprocess.run(["import", "-window", str(wid), "-depth", "8", "ppm:-"],
                          capture_output=True, timeout=30, check=True).stdout


def ppm_header(ppm):
    # One whitespace byte ends the header; the pixels may begin with bytes
    # that also read as whitespace (the placeholder's #09090b does).
    match = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", ppm)
    if not match:
        raise ValueError(f"not an 8-bit PPM picture: {ppm[:20]!r}")
    return int(match.group(1)), int(match.group(2)), match.end()


def ppm_pixel(ppm, x, y):
    width, _, start = ppm_header(ppm)
    offset = start + (y * width + x) * 3
    return tuple(ppm[offset:offset + 3])


def ink(ppm, top):
    """Where the page's text is drawn, below row top: the box around every
    pixel that is not the background, and the summed green of those pixels."""
    width, height, start = ppm_header(ppm)
    blank = BACKGROUND * width
    box, total = None, 0
    for y in range(top, height):
        row = ppm[start + y * width * 3:start + (y + 1) * width * 3]
        if row == blank:
            continue
        for x in range(width):
            pixel = row[x * 3:x * 3 + 3]
            if pixel != BACKGROUND:
                total += pixel[1] - BACKGROUND[1]
                box = (min(box[0], x), min(box[1], y), max(box[2], x), max(box[3], y)) \
                    if box else (x, y, x, y)
    return box, total


def placeholder_background(ppm):
    # The placeholder paints its whole page near-black (#09090b); the service's
    # white page, an empty web view or a "not found" text do not.
    width, height, _ = ppm_header(ppm)
    return ppm_pixel(ppm, width // 2, height - 5) == tuple(BACKGROUND)


class OwnOriginTest(E2ETestCase):
    def wait_placeholder_picture(self, wid, what):
        """The window's picture once it has the placeholder's background and
        two shots in a row agree (the text may be drawn a frame later)."""
        last = [None]

        def settled():
            shot = window_pixels(wid)
            same = shot == last[0]
            last[0] = shot
            return shot if same and placeholder_background(shot) else None
        return wait_until(settled, 20, 0.3, what)

    def reference_picture(self):
        """The placeholder's markup written over a page of the service."""
        with open(PLACEHOLDER, encoding="utf-8") as f:
            markup = f.read()
        self.standin.set_scenario(
            "if (location.pathname === '/app') addEventListener('load', () => {"
            f" document.open(); document.write({json.dumps(markup)}); document.close();"
            " standinReport({kind: 'written'}); });\n")
        self.start_program()
        wid = wait_window(TITLE)
        self.standin.wait_report(lambda r: r.get("kind") == "written",
                                 what="the placeholder's markup to be written")
        picture = self.wait_placeholder_picture(wid, "the written markup to be drawn")
        self.close_program()
        return picture

    def keep_pictures(self, path, picture, reference):
        folder = os.environ.get("KV_ARTIFACTS")
        if not folder:
            return
        folder = os.path.join(folder, self.id())
        os.makedirs(folder, exist_ok=True)
        name = path.strip("/").replace("/", "_") or "root"
        for label, data in (("kvapp-" + name, picture), ("reference", reference)):
            with open(os.path.join(folder, label + ".ppm"), "wb") as f:
                f.write(data)

    def close_program(self):
        program = self.programs[-1]
        self.assertEqual(self.close_with_ctrl_w(program, wait_window(TITLE)), 0,
                         self.describe(program))

    def test_every_path_of_the_own_origin_shows_the_placeholder(self):
        reference = self.reference_picture()
        # Below the menu bar: the first row that is the page's background.
        width, height, start = ppm_header(reference)
        top = next(y for y in range(height)
                   if reference[start + y * width * 3:start + (y + 1) * width * 3]
                   == BACKGROUND * width)
        reference_box, reference_total = ink(reference, top)
        self.assertIsNotNone(reference_box, "the placeholder's text was not drawn")

        for path in PATHS:
            with self.subTest(path=path):
                self.standin.reset()
                self.standin.set_scenario(
                    "if (location.pathname === '/app') addEventListener('load', () => {"
                    " standinReport({kind: 'leaving'});"
                    f" location.href = 'kvapp://localhost' + {json.dumps(path)}; }});\n")
                program = self.start_program()
                wid = wait_window(TITLE)
                try:
                    self.standin.wait_report(lambda r: r.get("kind") == "leaving")
                    picture = self.wait_placeholder_picture(
                        wid, f"kvapp://localhost{path} to show the placeholder")
                    self.assertTrue(program.running(), self.describe(program))
                    self.close_program()
                finally:
                    # The next start must not find this one still running.
                    program.stop()
                # The same text in the same place; the engine may place glyphs
                # a fraction of a pixel apart from one load to the next.
                box, total = ink(picture, top)
                try:
                    self.assertIsNotNone(box, f"kvapp://localhost{path} shows no text")
                    for got, want in zip(box, reference_box):
                        self.assertLessEqual(abs(got - want), 1, (box, reference_box))
                    self.assertAlmostEqual(total / reference_total, 1.0, delta=0.03)
                except AssertionError:
                    self.keep_pictures(path, picture, reference)
                    raise
                # Nothing of the own origin is asked of the service.
                self.assertEqual([r["path"] for r in self.standin.requests()
                                  if r["path"] != "/app"], [])


if __name__ == "__main__":
    unittest.main()

"""A picture on the clipboard pasted into a service's page: the page's paste
event gets it as one file, from any owner and however it is sent; text
still pastes as text; a page that keeps Ctrl+V gets nothing; a picture past
the size limit pastes nothing, and the program's memory stays bounded
whatever the owner sends; an owner that never answers, or answers nothing at
all, costs one paste and never the next."""

import hashlib
import os
import struct
import subprocess
import time
import unittest
import zlib

from harness import (WINDOW_TITLE, E2ETestCase, click, send_keys, stop_process, wait_until,
                     wait_window, window_geometry)
from kvproc import memory_kib
from test_notifications import python_with, python_with_gi

TITLE = f"^{WINDOW_TITLE}$"
LIMIT = 20 * 1024 * 1024
OWNER = os.environ.get("KV_CLIPBOARD_OWNER", "")
TOOLKIT_OWNER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "clipboard_owner",
                             "toolkit_owner.py")
REFUSED = "nothing was pasted"
TIMED_OUT = "did not answer"
IDENTIFIER = os.environ.get("KV_IDENTIFIER", "com.kestrovane.desktop")
# The UI process's growth over its size after the first picture, past which
# a paste has kept what it read or read past the limit. A refused picture
# costs nothing lasting (measured: -20 to +14 MiB on Debian 12 and 13; GDK's
# own X11 reading grew by 740 MiB and more with the endless owner); a picture
# read whole is held twice and sent on as base64 while it is passed to the
# page.
MEMORY_BOUND_KIB = 3 * LIMIT // 1024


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


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


class PasteCase(E2ETestCase):
    """What the paste tests share: owners of the clipboard, the paste page,
    pastes and what they gave."""

    def setUp(self):
        super().setUp()
        self.owners = []
        self.addCleanup(self.release_clipboard)

    def release_clipboard(self):
        while self.owners:
            stop_process(self.owners.pop())

    def start_owner(self, command, stdin=None):
        """Starts a clipboard owner that prints "owned" once it holds the
        selection; the one before it is stopped."""
        self.release_clipboard()
        owner = subprocess.Popen(command, stdin=subprocess.PIPE if stdin is not None else None,
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.owners.append(owner)
        if stdin is not None:
            owner.stdin.write(stdin)
            owner.stdin.close()
        line = owner.stdout.readline().decode().strip()
        self.assertEqual(line, "owned", f"{command} did not take the selection")
        # The engine hears of the new owner on its own, just after.
        time.sleep(0.3)

    def own(self, target, path, *options):
        """The test's own X owner offers path's bytes as target."""
        self.start_owner([OWNER, *options, target, path])

    def own_with_xclip(self, kind, path):
        self.release_clipboard()
        owner = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard", "-t", kind,
                                  "-i", path], stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        self.owners.append(owner)

        def offered():
            out = subprocess.run(["xclip", "-selection", "clipboard", "-o", "-t", "TARGETS"],
                                 capture_output=True, timeout=10).stdout.decode()
            return kind in out.split()
        wait_until(offered, 10, 0.05, f"xclip to offer {kind}")
        time.sleep(0.3)

    def open_paste_page(self, page="/test/paste", window=None, extra_env=None):
        """The program showing the paste page; its window is wait_window's
        (or window's, when given: a callable that waits for it)."""
        self.standin.set_scenario(
            f"if (location.pathname === '/app') location.href = '{page}';\n")
        before = len(self.standin.reports())
        program = self.start_program(extra_env=extra_env)
        wid = window() if window else wait_window(TITLE)
        ready = self.standin.wait_report(lambda r: r.get("kind") == "ready", after=before,
                                         what="the paste page to load")
        return program, wid, ready

    def pastes(self, after):
        return [r for r in self.standin.reports()[after:] if r.get("kind") == "paste"]

    def press_keys(self, wid, keys):
        send_keys(wid, keys)

    def paste(self, wid, what, keys="ctrl+v", timeout=30):
        """Ctrl+V; the page's next paste report."""
        before = len(self.standin.reports())
        self.press_keys(wid, keys)
        return self.standin.wait_report(lambda r: r.get("kind") == "paste", after=before,
                                        timeout=timeout,
                                        what=f"the page's paste event for {what}")

    def refuse(self, program, wid, what):
        """Ctrl+V that the program refuses: one more refusal line, no paste."""
        before = len(self.standin.reports())
        refusals = program.output()[1].count(REFUSED)
        self.press_keys(wid, "ctrl+v")
        wait_until(lambda: program.output()[1].count(REFUSED) > refusals, 30, 0.1,
                   f"the refusal of {what}")
        self.assertEqual(self.pastes(before), [])

    def assert_picture(self, event, path, size=None, exact=True):
        """The event holds path's picture as one PNG file: its very bytes, or
        (exact=False, a toolkit that encodes it again) its size in pixels."""
        self.assertEqual(len(event["files"]), 1, event)
        self.assertEqual(event["files"][0]["name"], "image.png")
        self.assertEqual(event["files"][0]["type"], "image/png")
        content = event["contents"][0]
        if exact:
            self.assertEqual(event["files"][0]["size"], size or os.path.getsize(path))
            self.assertEqual(content["sha256"], sha256(path))
        with open(path, "rb") as f:
            width, height = struct.unpack(">II", f.read(24)[16:24])
        self.assertEqual((content["width"], content["height"]), (width, height))


class PasteTest(PasteCase):
    def test_pictures_text_a_page_that_keeps_the_key_and_a_picture_too_large(self):
        program, wid, ready = self.open_paste_page()
        self.assertEqual(ready["active"], "editor")

        # A screenshot: one file, as a browser hands it over, and nothing inserted.
        small = os.path.join(self.tmp, "shot.png")
        size = png(small, 64, 48)
        self.own_with_xclip("image/png", small)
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
        self.own_with_xclip("image/png", large)
        self.refuse(program, wid, "the large picture")
        text = os.path.join(self.tmp, "text.txt")
        with open(text, "w") as f:
            f.write("pasted text")
        self.own_with_xclip("text/plain", text)
        event = self.paste(wid, "text")
        self.assertIn("text/plain", event["types"])
        self.assertEqual(event["files"], [])
        self.assertEqual(event["editor"], "startpasted text")
        self.assertEqual(len(self.pastes(start)), 2, self.pastes(start))

        # A page that prevents Ctrl+V keeps it: no paste event of any kind.
        self.own_with_xclip("image/png", small)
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

    def test_pictures_in_pieces_arrive_whole_or_are_refused_with_memory_bounded(self):
        program, wid, _ = self.open_paste_page()
        under = os.path.join(self.tmp, "under.png")
        png(under, 1100, 1500, level=0)
        over = os.path.join(self.tmp, "over.png")
        self.assertGreater(png(over, 2900, 3700, level=0), LIMIT)
        # An owner that announces a small picture and then sends without end.
        piece = os.path.join(self.tmp, "piece.bin")
        with open(piece, "wb") as f:
            f.write(os.urandom(256 * 1024))

        self.own("image/png", under)
        self.assert_picture(self.paste(wid, "a picture sent whole"), under)
        baseline = memory_kib(program.pid)["rss_kib"]
        growth = {}
        for size in (64 * 1024, 256 * 1024, 1024 * 1024):
            with self.subTest(piece=size, picture="under the limit"):
                self.own("image/png", under, "--piece", str(size))
                self.assert_picture(self.paste(wid, f"a picture in pieces of {size}"), under)
            with self.subTest(piece=size, picture="over the limit"):
                self.own("image/png", over, "--piece", str(size))
                self.refuse(program, wid, f"a large picture in pieces of {size}")
                growth[size] = memory_kib(program.pid)["rss_kib"] - baseline
        with self.subTest(picture="without end"):
            self.own("image/png", piece, "--endless", "--piece", str(256 * 1024))
            self.refuse(program, wid, "a picture without end")
            # The owner may go on sending: none of it is kept.
            time.sleep(3)
            growth["endless"] = memory_kib(program.pid)["rss_kib"] - baseline
        print(f"\nUI process growth over {baseline // 1024} MiB (MiB): "
              + ", ".join(f"{k}: {v // 1024}" for k, v in growth.items()))
        for what, kib in growth.items():
            self.assertLess(kib, MEMORY_BOUND_KIB, f"{what}: {growth}")
        self.assertTrue(program.running(), self.describe(program))

    def test_an_owner_that_never_answers_costs_one_paste(self):
        program, wid, _ = self.open_paste_page()
        shot = os.path.join(self.tmp, "shot.png")
        png(shot, 64, 48)
        text = os.path.join(self.tmp, "text.txt")
        expected = "start"
        for n, (target, silence, what) in enumerate((
                ("image/png", "--silent", "names its picture and never sends it"),
                ("image/png", "--mute", "answers nothing, not even TARGETS"),
                # The first type the engine asks for, before any paste event.
                ("org.webkitgtk.WebKit.custom-pasteboard-data", "--silent",
                 "names the engine's own type and never sends it"))):
            with self.subTest(owner=what):
                self.own(target, shot, silence)
                before = len(self.standin.reports())
                timeouts = program.output()[1].count(TIMED_OUT)
                send_keys(wid, "ctrl+v")
                # While the paste waits, the program's main loop answers.
                time.sleep(1)
                self.assert_main_loop_answers()
                wait_until(lambda: program.output()[1].count(TIMED_OUT) > timeouts, 30, 0.1,
                           f"the paste from an owner that {what} to time out")
                self.assertEqual(self.pastes(before), [])
                # The next owner's picture and text arrive.
                self.own("image/png", shot)
                self.assert_picture(self.paste(wid, f"a picture after an owner that {what}"),
                                    shot)
                with open(text, "w") as f:
                    f.write(f" after {n}")
                expected += f" after {n}"
                self.own("UTF8_STRING", text)
                event = self.paste(wid, f"text after an owner that {what}")
                self.assertEqual((event["files"], event["editor"].replace("\xa0", " ")),
                                 ([], expected), event)
        self.assertTrue(program.running(), self.describe(program))

    def assert_main_loop_answers(self):
        """The program's application answers a call over the session bus,
        which its main loop serves."""
        path = "/" + IDENTIFIER.replace(".", "/").replace("-", "_")
        result = subprocess.run(["gdbus", "call", "--session", "--dest", IDENTIFIER,
                                 "--object-path", path, "--timeout", "3", "--method",
                                 "org.gtk.Actions.List"], capture_output=True, text=True,
                                timeout=10)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("quit", result.stdout)

    def test_text_in_each_x11_text_target_pastes_as_text(self):
        _, wid, _ = self.open_paste_page()
        expected = "start"
        for target in ("UTF8_STRING", "STRING", "TEXT", "text/plain;charset=utf-8",
                       "text/plain"):
            with self.subTest(target=target):
                text = f" as {target}"
                path = os.path.join(self.tmp, "text.txt")
                with open(path, "w") as f:
                    f.write(text)
                self.own(target, path)
                event = self.paste(wid, f"text as {target}")
                expected += text
                # An editor keeps a space it is given as a no-break space.
                self.assertEqual((event["files"], event["editor"].replace("\xa0", " ")),
                                 ([], expected), event)

    def test_pictures_and_text_copied_by_other_programs(self):
        _, wid, _ = self.open_paste_page()
        # Large enough that every one of them sends it in pieces, or in one
        # large property (Qt sends up to the server's largest request whole).
        picture = os.path.join(self.tmp, "picture.png")
        png(picture, 1100, 1500, level=0)
        python = python_with_gi()
        qt = python_with("PyQt5", "python3-pyqt5")

        def toolkit(python, kind, path):
            return lambda: self.start_owner([python, TOOLKIT_OWNER, kind, path])
        # GTK 3 and Qt are given the decoded picture and encode it again.
        for name, start, exact in (
                ("GTK 3", toolkit(python, "gtk3", picture), False),
                ("GTK 4", toolkit(python, "gtk4", picture), True),
                ("Qt 5", toolkit(qt, "qt5", picture), False),
                ("xclip", lambda: self.own_with_xclip("image/png", picture), True),
                # A browser's Copy Image: HTML that is only the picture, beside it.
                ("a browser", toolkit(python, "gtk4-html", picture), True)):
            with self.subTest(owner=name):
                start()
                event = self.paste(wid, f"a picture from {name}")
                self.assert_picture(event, picture, exact=exact)
                if name == "a browser":
                    self.assertEqual(sorted(event["types"]), ["Files", "text/html"], event)
                # Nothing is inserted: the picture is the page's to take.
                self.assertEqual(event["editor"], "start", event)
        with self.subTest(owner="Qt 5", copied="text"):
            text = os.path.join(self.tmp, "text.txt")
            with open(text, "w", encoding="utf-8") as f:
                f.write(" from Qt \u2713")
            toolkit(qt, "qt5-text", text)()
            event = self.paste(wid, "text from Qt 5")
            self.assertEqual(event["files"], [], event)
            self.assertEqual(event["editor"].replace("\xa0", " "), "start from Qt \u2713", event)

    def test_middle_click_pastes_the_primary_selection_only(self):
        _, wid, _ = self.open_paste_page()
        shot = os.path.join(self.tmp, "shot.png")
        png(shot, 64, 48)
        # The clipboard holds a picture, PRIMARY nothing: a middle click
        # pastes nothing.
        self.own("image/png", shot)
        before = len(self.standin.reports())
        click(wid, 200, 150, button=2)
        time.sleep(2)
        self.assertEqual([p for p in self.pastes(before) if p["files"]], [])
        # PRIMARY's own picture is pasted.
        self.own("image/png", shot, "--primary")
        before = len(self.standin.reports())
        click(wid, 200, 150, button=2)
        event = self.standin.wait_report(lambda r: r.get("kind") == "paste" and r["files"],
                                         after=before, what="the middle click's paste")
        self.assert_picture(event, shot)

    def test_a_picture_goes_to_the_editor_inside_a_shadow_root(self):
        _, wid, ready = self.open_paste_page("/test/paste#shadow")
        self.assertEqual(ready["active"], "host")
        shot = os.path.join(self.tmp, "shot.png")
        png(shot, 64, 48)
        self.own("image/png", shot)
        event = self.paste(wid, "a picture in the shadow root's editor")
        self.assert_picture(event, shot)
        # Outside the shadow root the event is retargeted to its host, as
        # any event from inside is.
        self.assertEqual((event["path"], event["target"]), ("inner", "host"))


class WaylandPasteTest(PasteCase):
    """The program on a Wayland compositor (weston, drawn into the test's X
    display, which gives it a keyboard), the clipboard held by wl-copy.

    Input reaches the program through weston's X11 back end, which loses
    some of what a test injects (see platform/gtk/TOOLKIT-NOTES.md, "The
    paste under Wayland"): the pointer comes into weston's window from
    outside it before each click, the click is sent until the page has it,
    and keys are typed without moving the X focus."""

    SOCKET = "kv-wayland"

    def setUp(self):
        super().setUp()
        env = dict(os.environ, XDG_RUNTIME_DIR=self.xdg.runtime)
        self.weston_log = open(os.path.join(self.tmp, "weston.log"), "wb")
        self.weston = subprocess.Popen(
            ["weston", "--backend=x11-backend.so", f"--socket={self.SOCKET}", "--idle-time=0",
             "--width=1600", "--height=1000"], env=env, stdout=self.weston_log,
            stderr=subprocess.STDOUT)
        self.addCleanup(self.weston_log.close)
        self.addCleanup(stop_process, self.weston)
        wait_until(lambda: os.path.exists(os.path.join(self.xdg.runtime, self.SOCKET)), 30, 0.1,
                   "weston's socket")
        self.wayland_env = {"WAYLAND_DISPLAY": self.SOCKET, "GDK_BACKEND": "wayland",
                            "DISPLAY": None}

    def weston_window(self):
        """weston's X window, into which it draws and through which it takes
        the keyboard and pointer (found by its class: its title is not)."""
        def found():
            out = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "weston"],
                                 capture_output=True, text=True, timeout=10).stdout.split()
            return int(out[0]) if out else None
        return wait_until(found, 20, 0.1, "weston's window")

    def click_editor(self, wid):
        """Clicks the page's editor until the page has the press.

        weston sets its pointer from the X pointer's entering its window; the
        entry it takes as its window maps sometimes leaves the pointer at 0,0
        for good, where X's motion no longer moves it and every click lands on
        its panel. The pointer therefore enters the window from outside, which
        sets it anew. weston 14 gives no client a press that it reads together
        with the entry, so the click comes on its own, and again until the
        page has it."""
        x, y, width, height = window_geometry(wid)
        before = len(self.standin.reports())
        subprocess.run(["xdotool", "mousemove", str(x + width + 20), str(y + height // 2),
                        "mousemove", "--window", str(wid), "300", "200"], check=True, timeout=10)
        for _ in range(5):
            subprocess.run(["xdotool", "click", "1"], check=True, timeout=10)
            try:
                self.standin.wait_report(lambda r: r.get("kind") == "pressed", after=before,
                                         timeout=2, what="the editor to be clicked")
                return
            except TimeoutError:
                pass
        self.fail("five clicks on the editor did not reach the page")

    def press_keys(self, wid, keys):
        """Types keys into weston's window without moving the X focus to it:
        the display's focus follows the pointer, which is in that window. When
        the X focus moves, weston's X11 back end sometimes never gives its
        keyboard back to the surface that had it, and keys then reach no
        client."""
        subprocess.run(["xdotool", "key", "--clearmodifiers", keys], check=True, timeout=10)

    def wl_copy(self, kind, path):
        """wl-copy holds path's bytes as kind until the next copy."""
        self.release_clipboard()
        env = dict(os.environ, XDG_RUNTIME_DIR=self.xdg.runtime, WAYLAND_DISPLAY=self.SOCKET)
        env.pop("DISPLAY", None)
        with open(path, "rb") as source:
            owner = subprocess.Popen(["wl-copy", "--foreground", "--type", kind], stdin=source,
                                     env=env, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        self.owners.append(owner)

        def offered():
            out = subprocess.run(["wl-paste", "--list-types"], env=env, capture_output=True,
                                 timeout=10).stdout.decode()
            return kind in out.split()
        wait_until(offered, 10, 0.1, f"wl-copy to offer {kind}")
        time.sleep(0.3)

    def test_a_picture_a_picture_too_large_and_text_under_wayland(self):
        program, wid, _ = self.open_paste_page(window=self.weston_window,
                                               extra_env=self.wayland_env)
        picture = os.path.join(self.tmp, "picture.png")
        png(picture, 1100, 1500, level=0)
        self.wl_copy("image/png", picture)
        # wl-copy's own surface took the keyboard for a moment: a click
        # gives it back to the page's editor.
        self.click_editor(wid)
        self.assert_picture(self.paste(wid, "a picture from wl-copy"), picture)

        large = os.path.join(self.tmp, "large.png")
        self.assertGreater(png(large, 2900, 3700, level=0), LIMIT)
        self.wl_copy("image/png", large)
        self.click_editor(wid)
        self.refuse(program, wid, "a large picture from wl-copy")

        text = os.path.join(self.tmp, "text.txt")
        with open(text, "w") as f:
            f.write("pasted text")
        self.wl_copy("text/plain;charset=utf-8", text)
        self.click_editor(wid)
        event = self.paste(wid, "text from wl-copy")
        self.assertEqual(event["files"], [])
        self.assertIn("pasted text", event["editor"])


if __name__ == "__main__":
    unittest.main()

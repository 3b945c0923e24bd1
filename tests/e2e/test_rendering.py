"""Rendering on a machine without a GPU. Xvfb offers no direct rendering, so
every GL context on it is Mesa's software rasteriser: started with no renderer
variable, the program must take the light path by itself (nothing in its own
process renders with GL) and still draw the page, take keys and run its menu;
a renderer the user sets must win.

What shows it from outside: a process that renders with llvmpipe runs its
rasteriser threads ("llvmpipe-N"), and GTK 4.8 reaching GL on X11 maps Mesa's
GLX driver (GTK 4.16 and later reach it over EGL). WebKit opens an EGL display
in the UI process whatever the renderer (a bare WebKit window does too), so
Mesa's EGL driver itself proves nothing. GTK names a switch it does not know
on standard error ("Unrecognized value"), so a light path spoken in another
version's words shows there."""

import os
import re
import subprocess
import time
import unittest

from harness import (WINDOW_TITLE, E2ETestCase, deliver_links, install_open_recorder, maps_any,
                     recorded_environments, screenshot, send_keys, thread_names, wait_recorded,
                     wait_window, window_geometry)

TITLE = f"^{WINDOW_TITLE}$"

# Every variable by which a user could choose a renderer.
NO_RENDERER_VARIABLES = {name: None for name in (
    "GSK_RENDERER", "GDK_DEBUG", "GDK_DISABLE", "LIBGL_ALWAYS_SOFTWARE", "GALLIUM_DRIVER",
    "WEBKIT_DISABLE_COMPOSITING_MODE", "WEBKIT_FORCE_COMPOSITING_MODE",
    "WEBKIT_SKIA_ENABLE_CPU_RENDERING", "WEBKIT_DISABLE_DMABUF_RENDERER")}


# The app page paints itself one colour and reports the keys it receives.
SCENARIO = """
if (location.pathname === '/app') {
  document.documentElement.style.background = 'rgb(0, 160, 80)';
  addEventListener('keydown', (e) => standinReport({kind: 'key', key: e.key}));
}
"""
PAINT = (0, 160, 80)


def gl_in_use(pid):
    """The signs of GL rendering in the process: rasteriser threads and the
    toolkit's GLX driver."""
    signs = set()
    if any(name.startswith("llvmpipe") for name in thread_names(pid)):
        signs.add("llvmpipe threads")
    if maps_any(pid, ("libGLX_mesa",)):
        signs.add("libGLX_mesa")
    return sorted(signs)


def pixel(path, x, y):
    out = subprocess.run(["convert", path, "-crop", f"1x1+{x}+{y}", "-depth", "8", "txt:-"],
                         capture_output=True, text=True, timeout=30).stdout
    return tuple(int(v) for v in re.search(r"\((\d+),(\d+),(\d+)", out).groups())


class RenderingTest(E2ETestCase):
    def start_loaded(self, **env):
        before = len(self.standin.reports())
        program = self.start_program(extra_env={**NO_RENDERER_VARIABLES, **env})
        wid = wait_window(TITLE)
        self.standin.wait_report(lambda r: r.get("kind") == "load" and r.get("page") == "app",
                                 after=before, what="the app page to load")
        return program, wid

    def test_software_gl_takes_the_light_path_and_everything_still_works(self):
        self.standin.set_scenario(SCENARIO)
        program, wid = self.start_loaded()
        self.assertEqual(gl_in_use(program.pid), [], self.describe(program))
        self.assertNotIn("Unrecognized", program.output()[1], self.describe(program))

        # The page is drawn: the middle of the window shows its colour.
        time.sleep(0.5)  # a frame or two after the load event
        x, y, width, height = window_geometry(wid)
        shot = screenshot(os.path.join(self.tmp, "light.png"))
        self.assertEqual(pixel(shot, x + width // 2, y + height // 2), PAINT)

        send_keys(wid, "k")
        key = self.standin.wait_report(lambda r: r.get("kind") == "key", what="the page's keydown")
        self.assertEqual(key["key"], "k")

        # File > Close Window, from the keyboard through the menu bar.
        for key in ("F10", "Right", "Return"):
            send_keys(wid, key)
            time.sleep(0.4)  # a menu takes a moment to map its pop-up
        self.assertEqual(program.wait_exit(10), 0, self.describe(program))

    def test_a_renderer_the_user_sets_wins(self):
        # "ngl" is GTK's GL renderer on 4.8 and on 4.18 alike (4.18 removed
        # the older "gl" one). It runs on llvmpipe in the program's own
        # process.
        program, _ = self.start_loaded(GSK_RENDERER="ngl")
        self.assertIn("llvmpipe threads", gl_in_use(program.pid), self.describe(program))
        self.assertTrue(program.running(), self.describe(program))

    def test_programs_started_for_the_user_get_the_users_renderer_variables(self):
        # The light path sets GSK_RENDERER, GDK_DEBUG or GDK_DISABLE, and
        # WebKit's DMA-BUF switch for the program alone, keeping the user's
        # own flags; the browser it opens a link in must see what the user
        # set, and nothing the program added.
        users = {"GDK_DEBUG": "misc", "GDK_DISABLE": "vulkan"}
        recorder_env, opened = install_open_recorder(self.xdg)
        program, _ = self.start_loaded(**users, **recorder_env)
        self.assertEqual(gl_in_use(program.pid), [], self.describe(program))
        deliver_links(self, "kestrovane://open?url=https://example.com/env",
                      extra_env={**NO_RENDERER_VARIABLES, **recorder_env})
        wait_recorded(opened, 1, what="the browser stand-in to be started")
        self.assertEqual(recorded_environments(opened), [users])


if __name__ == "__main__":
    unittest.main()

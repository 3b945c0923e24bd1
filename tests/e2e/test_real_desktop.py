"""The program with the desktop's real parts, as a user's desktop runs them:
the light or dark preference from xdg-desktop-portal, its GTK back end and
dconf, set with gsettings; notifications through dunst, which records what
it shows and takes a click from dunstctl.

Each service is started by the test, from the machine's own service file
(dunst: its command, with a configuration of the test's), with the test's
folders, on the test's private bus (which starts none of them on its own). A machine without them skips these tests; the fakes of
test_page_tools.py and test_notifications.py cover the faults."""

import json
import os
import shutil
import subprocess
import unittest

from harness import (WINDOW_TITLE, E2ETestCase, find_windows, menu_bar_brightness, stop_process,
                     wait_until, wait_window)
# The harness puts tests/support on the path.
from kvsession import machine_service_command

import test_notifications

TITLE = f"^{WINDOW_TITLE}$"
PORTAL = "org.freedesktop.portal.Desktop"
PORTAL_GTK = "org.freedesktop.impl.portal.desktop.gtk"
DCONF = "ca.desrt.dconf"
NOTIFICATIONS = "org.freedesktop.Notifications"
RECORD_SHOWN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "recorder",
                            "record-dunst")


def missing(names, tools=()):
    """What of the named services and tools this machine lacks."""
    return ([name for name in names if not machine_service_command(name)] +
            [tool for tool in tools if not shutil.which(tool)])


def name_has_owner(name):
    out = subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                          "--object-path", "/org/freedesktop/DBus",
                          "--method", "org.freedesktop.DBus.NameHasOwner", name],
                         capture_output=True, text=True, timeout=10).stdout
    return "true" in out


class RealDesktopCase(E2ETestCase):
    def desktop_env(self, extra=None):
        env = dict(os.environ)
        env.update(self.xdg.environ())
        env.update(extra or {})
        return env

    def start_service(self, name, args=(), env=None, command=None):
        """Starts the machine's service for the bus name with the test's
        folders and waits until it owns the name."""
        command = command or machine_service_command(name)
        log = open(os.path.join(self.tmp, f"{name}.log"), "wb")
        self.addCleanup(log.close)
        proc = subprocess.Popen([*command, *args], env=env or self.desktop_env(),
                                stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        self.addCleanup(stop_process, proc)
        wait_until(lambda: name_has_owner(name) or proc.poll() is not None, 20, 0.05,
                   f"{name} to start")
        self.assertIsNone(proc.poll(), f"{name} ended at its start: see {log.name}")
        return proc


@unittest.skipIf(missing((PORTAL, PORTAL_GTK, DCONF), ("gsettings",)),
                 "the desktop portal, its GTK back end, dconf or gsettings is not installed: "
                 f"{missing((PORTAL, PORTAL_GTK, DCONF), ('gsettings',))}")
class ColorSchemeTest(RealDesktopCase):
    def setUp(self):
        super().setUp()
        # GNOME's session names its desktop; the portal picks its back end
        # by it (1.16), or by the user's portals.conf (1.17 and later).
        self.env = self.desktop_env({"XDG_CURRENT_DESKTOP": "GNOME", "GSETTINGS_BACKEND": "dconf"})
        portals = os.path.join(self.xdg.config, "xdg-desktop-portal")
        os.makedirs(portals)
        with open(os.path.join(portals, "portals.conf"), "w") as f:
            f.write("[preferred]\ndefault=gtk\n")
        self.start_service(DCONF, env=self.env)

    def set_scheme(self, value):
        subprocess.run(["gsettings", "set", "org.gnome.desktop.interface", "color-scheme", value],
                       env=self.env, check=True, timeout=10)

    def scheme_report(self, after, dark=None, what="the page's scheme report"):
        return self.standin.wait_report(
            lambda r: r.get("kind") == "scheme" and dark in (None, r["dark"]), after=after,
            what=what)

    def wait_widgets(self, wid, dark):
        # Adwaita's menu bar is near white when light and near black when dark.
        seen = []

        def drawn():
            seen.append(menu_bar_brightness(wid))
            return (seen[-1] < 128) == dark

        try:
            wait_until(drawn, 20, 0.3)
        except TimeoutError:
            self.fail(f"the menu bar stayed {'light' if dark else 'dark'}: brightness {seen[-1]}")

    def follow(self, first, changes):
        """Starts the program with the style first, then sets each style of
        changes in turn; each must reach the open page and the window live."""
        self.set_scheme(first[0])
        self.start_service(PORTAL_GTK, env=self.env)
        self.start_service(PORTAL, env=self.env)
        self.standin.set_scenario(
            "if (location.pathname === '/app') location.href = '/test/scheme_page';\n")
        program = self.start_program()
        wid = wait_window(TITLE)
        # The portal's answer may come just after the page's first paint,
        # and then reaches it as a change.
        loaded = self.scheme_report(0, what="the page to load")
        if loaded["dark"] != first[1]:
            self.scheme_report(0, dark=first[1], what=f"the page to follow {first[0]} at start")
        self.wait_widgets(wid, first[1])
        for value, dark in changes:
            mark = len(self.standin.reports())
            self.set_scheme(value)
            changed = self.scheme_report(mark, dark=dark, what=f"the page to follow {value}")
            self.assertEqual((changed["why"], changed["id"]), ("change", loaded["id"]))
            self.wait_widgets(wid, dark)
        self.assertEqual([r for r in self.standin.reports() if r.get("why") == "load"], [loaded])
        self.assertTrue(program.running(), self.describe(program))

    def test_window_and_page_follow_gnome_style_live_through_the_portal(self):
        # GNOME's "Default" style (no preference) is the toolkit's own look,
        # light without a setting of its own.
        self.follow(("prefer-dark", True),
                    (("default", False), ("prefer-dark", True), ("prefer-light", False),
                     ("prefer-dark", True), ("default", False)))

    def test_default_style_is_the_users_own_gtk_setting(self):
        # The user's own GTK setting asks for dark: "Default" goes back to it.
        folder = os.path.join(self.xdg.config, "gtk-4.0")
        os.makedirs(folder)
        with open(os.path.join(folder, "settings.ini"), "w") as f:
            f.write("[Settings]\ngtk-application-prefer-dark-theme=true\n")
        self.follow(("prefer-light", False),
                    (("default", True), ("prefer-light", False), ("default", True)))


DUNST_CONFIG = """[global]
    markup = {markup}
    timeout = 0
[record]
    summary = "*"
    script = {script}
"""


@unittest.skipIf(missing((), ("dunst", "dunstctl")), "dunst is not installed")
class DunstTest(RealDesktopCase, test_notifications.NotificationPage):
    def start_dunst(self, markup):
        config = os.path.join(self.tmp, f"dunstrc-{markup}")
        with open(config, "w") as f:
            f.write(DUNST_CONFIG.format(markup=markup, script=RECORD_SHOWN))
        self.shown_log = os.path.join(self.tmp, f"dunst-{markup}.jsonl")
        # dunst hands its environment to the script, which writes here.
        env = self.desktop_env({"KV_DUNST_LOG": self.shown_log})
        return self.start_service(NOTIFICATIONS, ["-config", config], env=env,
                                  command=[shutil.which("dunst")])

    def shown(self):
        try:
            with open(self.shown_log, encoding="utf-8") as f:
                return [json.loads(line) for line in f.read().splitlines()]
        except FileNotFoundError:
            return []

    def wait_shown(self):
        return wait_until(self.shown, what="dunst to show the notification")[0]

    def test_shown_with_title_and_body_as_typed_and_clicked(self):
        # markup "no": dunst takes the body as plain text and says so (no
        # body-markup); "full": it reads markup, so the body comes escaped.
        for markup, body in (("no", "All 12 checks <b>passed</b> & done"),
                             ("full", "All 12 checks &lt;b&gt;passed&lt;/b&gt; &amp; done")):
            with self.subTest(markup=markup):
                self.show_and_click(markup, body)

    def show_and_click(self, markup, body):
        dunst = self.start_dunst(markup)
        if not self.wm:
            self.start_wm()
        self.allow_before_start()
        show = ("window.kvShown = kvWatch(new Notification('Build finished',"
                " {body: 'All 12 checks <b>passed</b> & done'}), 'first');")
        program, wid, _ = self.start(test_notifications.steps(show))
        self.next_step(wid)
        shown = self.wait_shown()
        self.assertEqual((shown["app_name"], shown["summary"], shown["body"],
                          shown["desktop_entry"]),
                         (WINDOW_TITLE, "Build finished", body, test_notifications.IDENTIFIER))
        self.report("notification-show", name="first")

        # dunst's default action, as a click on the bubble: the minimised
        # window comes back and the page hears the click.
        subprocess.run(["xdotool", "windowminimize", "--sync", str(wid)], timeout=10)
        wait_until(lambda: wid not in find_windows(TITLE), what="the window to be minimised")
        mark = len(self.standin.reports())
        subprocess.run(["dunstctl", "action", "0"], env=self.desktop_env(), check=True,
                       timeout=10)
        self.report("notification-click", after=mark, name="first")
        wait_until(lambda: wid in find_windows(TITLE), what="the window to come back")
        self.quit(program, wid)
        stop_process(dunst)
        wait_until(lambda: not name_has_owner(NOTIFICATIONS), 10, 0.05, "dunst to leave")


if __name__ == "__main__":
    unittest.main()

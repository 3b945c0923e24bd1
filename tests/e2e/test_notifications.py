"""Notifications the user allowed, on a stand-in desktop: a notification
service and a dock on the test's private session bus (desktop_fake/), the
consent prompt answered from the keyboard, the decision kept across starts,
the application menu's check item, clicks, the launcher badge, a flood, and
a damaged decisions file."""

import json
import os
import subprocess
import sys
import time
import unittest

from harness import (WINDOW_TITLE, E2ETestCase, Standin, click, find_windows, focus_window,
                     is_load_report, send_keys, wait_until, wait_window, window_name)
from page_inspector import PageInspector, free_port
from test_offline import RECOVERY_TIMEOUT, REFUSED

TITLE = f"^{WINDOW_TITLE}$"
PROMPT = "^Notifications$"
IDENTIFIER = os.environ.get("KV_IDENTIFIER", "com.kestrovane.desktop")
OTHER_ORIGIN = "http://localhost:47613"
FAKE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "desktop_fake", "desktop_fake.py")


def python_with(module, package):
    """This interpreter, or the system's when only that one has module
    (from the Debian package named)."""
    for python in (sys.executable, "/usr/bin/python3"):
        if subprocess.run([python, "-c", f"import {module}"],
                          capture_output=True).returncode == 0:
            return python
    raise RuntimeError(f"no Python with the {module} module ({package})")


def python_with_gi():
    """A Python with GObject, for the fake desktop and toolkit programs."""
    return python_with("gi", "python3-gi")


class FakeDesktop:
    """The fake desktop, logging to LOG_DIR/NAME.jsonl; options as
    desktop_fake.py takes them (--capabilities, --delay)."""

    def __init__(self, log_dir, name="desktop", options=()):
        self.log_path = os.path.join(log_dir, f"{name}.jsonl")
        self._err = open(os.path.join(log_dir, f"{name}-fake.log"), "wb")
        self.proc = subprocess.Popen([python_with_gi(), FAKE, self.log_path, *options],
                                     stdout=subprocess.PIPE, stderr=self._err)
        line = self.proc.stdout.readline().decode().strip()
        if line != "ready":
            raise RuntimeError(f"the fake desktop did not start: {line!r}")

    def entries(self, kind=None):
        try:
            with open(self.log_path, encoding="utf-8") as f:
                entries = [json.loads(line) for line in f.read().splitlines()]
        except FileNotFoundError:
            return []
        return [e for e in entries if kind in (None, e.get("call"), e.get("signal"))]

    def wait(self, kind, count=1, what=None):
        return wait_until(lambda: len(self.entries(kind)) >= count and self.entries(kind),
                          what=what or f"{count} {kind} at the fake desktop")

    def click(self, nid):
        subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.Notifications",
                        "--object-path", "/org/freedesktop/Notifications",
                        "--method", "org.kestrovane.DesktopFake.Click", str(nid)],
                       check=True, capture_output=True, timeout=10)

    def stop(self):
        self.proc.terminate()
        self.proc.wait(10)
        self.proc.stdout.close()
        self._err.close()


def steps(*bodies):
    """A scenario: the app page goes to the notification page, whose clicks
    run the bodies in turn."""
    functions = ",\n".join(f"function () {{ {body} }}" for body in bodies)
    return ("if (location.pathname === '/app') location.href = '/test/notify';\n"
            f"window.kvSteps = [\n{functions}\n];\n")


URGENT = "urgency hint bit is set"


def hints(wid):
    return subprocess.run(["xprop", "-id", str(wid), "WM_HINTS"], capture_output=True, text=True,
                          timeout=10).stdout


ASK = ("Notification.requestPermission().then(function (p) {"
       " standinReport({kind: 'permission', result: p}); });")


class NotificationPage(E2ETestCase):
    """The notification page, driven step by step; no tests of its own."""

    def setUp(self):
        super().setUp()
        self.decisions = os.path.join(self.xdg.data, IDENTIFIER, "notification-permissions")

    def wait_stored(self, holds):
        """The answer reaches the disk off the program's main thread, just
        after the page hears it."""
        def stored():
            try:
                with open(self.decisions, "rb") as f:
                    return holds(f.read().decode("utf-8", "replace"))
            except FileNotFoundError:
                return False
        wait_until(stored, 10, 0.05, "the answer to be stored")

    def start_desktop(self, name="desktop", options=()):
        desktop = FakeDesktop(self.tmp, name, options)
        self.addCleanup(desktop.stop)
        return desktop

    def allow_before_start(self):
        """The user's answer, given at an earlier start."""
        os.makedirs(os.path.dirname(self.decisions), exist_ok=True)
        with open(self.decisions, "w", encoding="utf-8") as f:
            f.write(f"kestrovane-notification-decisions 1\nallow {self.standin.origin}\n")

    def start(self, scenario, **program_options):
        """Starts the program on the notification page; its load report."""
        self.standin.set_scenario(scenario)
        before = len(self.standin.reports())
        program = self.start_program(**program_options)
        wid = wait_window(TITLE)
        load = self.report("load", after=before, page="notify", origin=self.standin.origin)
        return program, wid, load

    def next_step(self, wid, y=400):
        """Clicks the page, the user's gesture for its next step, and waits
        until the step runs. The pointer moves in first: a window that has
        just come back from being minimised takes a click only after that."""
        before = len(self.standin.reports())
        # A click that reaches the window while it is still settling (just
        # raised, just refocused) can be lost; the page reports each step as it
        # starts, so a click is repeated only while no step has begun.
        for _ in range(4):
            focus_window(wid, with_wm=True)
            subprocess.run(["xdotool", "mousemove", "--window", str(wid), "300", "300"], timeout=10)
            click(wid, 400, y)
            try:
                step = self.standin.wait_report(lambda r: r.get("kind") == "step", timeout=5,
                                                after=before, what="the page's step report")
            except TimeoutError:
                continue
            steps = [r for r in self.standin.reports()[before:] if r.get("kind") == "step"]
            self.assertEqual(len(steps), 1, "one click ran more than one step")
            return step
        return self.report("step", after=before)

    def report(self, kind, after=0, **fields):
        return self.standin.wait_report(
            lambda r: r.get("kind") == kind and all(r.get(k) == v for k, v in fields.items()),
            after=after, what=f"the page's {kind} report {fields or ''}")

    def reports(self, kind):
        return [r for r in self.standin.reports() if r.get("kind") == kind]

    def quit(self, program, wid):
        send_keys(wid, "ctrl+q", with_wm=True)
        self.assertEqual(program.wait_exit(15), 0, self.describe(program))


class NotificationsTest(NotificationPage):
    def setUp(self):
        super().setUp()
        # A desktop that reads bodies as markup, as most do.
        self.desktop = self.start_desktop(options=["--capabilities", "body,actions,body-markup"])

    def test_allowed_once_shown_clicked_counted_and_revoked_from_the_menu(self):
        self.start_wm()
        # Shown a moment after the click, by when the test has minimised the window.
        show = ("setTimeout(function () {"
                " window.kvShown = kvWatch(new Notification('Build finished',"
                " {body: 'All 12 checks <b>passed</b> & done'}), 'first');"
                " kvShown.addEventListener('click', function () { kvShown.close(); });"
                "}, 1500);")
        program, wid, load = self.start(steps(
            ASK,
            show,
            "document.title = '(3) Inbox';",
            "document.title = '(99+) Inbox';",
            "document.title = 'Inbox';",
            "for (let i = 0; i < 200; i++) kvWatch(new Notification('Flood ' + i), 'flood');",
            "location.href = '/test/notify?again';",
        ))
        self.assertEqual((load["permission"], load["query"]), ("default", "prompt"))
        self.assertFalse(os.path.exists(self.decisions))

        self.next_step(wid)
        prompt = wait_window(PROMPT)
        self.assertIn(prompt, find_windows(pid=program.pid))
        time.sleep(1.0)
        self.assertEqual(len(find_windows(PROMPT)), 1, "a second prompt opened")
        send_keys(prompt, "alt+a", with_wm=True)
        self.report("permission", result="granted")
        self.assertEqual(find_windows(PROMPT), [])
        self.wait_stored(lambda text: f"allow {self.standin.origin}\n" in text)

        # Shown under the program's name, icon and desktop entry, while the
        # window, minimised, asks for attention.
        self.next_step(wid)
        subprocess.run(["xdotool", "windowminimize", "--sync", str(wid)], timeout=10)
        wait_until(lambda: wid not in find_windows(TITLE), what="the window to be minimised")
        notify = self.desktop.wait("Notify")[0]
        self.assertEqual((notify["app_name"], notify["app_icon"], notify["summary"], notify["body"]),
                         (WINDOW_TITLE, IDENTIFIER, "Build finished",
                          # escaped: this desktop reads the body as markup
                          "All 12 checks &lt;b&gt;passed&lt;/b&gt; &amp; done"))
        self.assertEqual(notify["hints"].get("desktop-entry"), IDENTIFIER)
        self.assertIn("default", notify["actions"])
        self.report("notification-show", name="first")
        wait_until(lambda: URGENT in hints(wid), what="the urgency hint")

        # A click on it brings the minimised window back and reaches the page,
        # whose close() then withdraws it; the window, active, is no longer urgent.
        self.desktop.click(notify["id"])
        self.report("notification-click", name="first")
        wait_until(lambda: wid in find_windows(TITLE), what="the window to come back")
        wait_until(lambda: URGENT not in hints(wid), what="the urgency hint to be cleared")
        closed = self.desktop.wait("CloseNotification")[0]
        self.assertEqual(closed["id"], notify["id"])
        self.report("notification-close", name="first")

        # The unread count of the title on the launcher; the window keeps its title.
        for title_step, expected in ((3, True), (100, True), (0, False)):
            self.next_step(wid)
            badge = wait_until(lambda: [e for e in self.desktop.entries("Update")
                                        if (e["properties"].get("count"),
                                            e["properties"].get("count-visible"))
                                        == (title_step, expected)],
                               what=f"the badge {title_step}")[0]
            self.assertEqual(badge["app_uri"], f"application://{IDENTIFIER}.desktop")
        self.assertEqual(window_name(wid), WINDOW_TITLE)

        # A flood: a few reach the desktop, the page hears of every one.
        self.next_step(wid)
        wait_until(lambda: len([r for r in self.standin.reports() if r.get("name") == "flood"
                                and r["kind"] in ("notification-show", "notification-close",
                                                  "notification-error")]) >= 200,
                   what="an answer for every flooded notification")
        time.sleep(1.0)
        flooded = [e for e in self.desktop.entries("Notify") if e["summary"].startswith("Flood")]
        self.assertGreaterEqual(len(flooded), 1)
        self.assertLessEqual(len(flooded), 3)
        # What reached the desktop was shown; the rest ended without showing.
        events = [r["kind"] for r in self.standin.reports() if r.get("name") == "flood"]
        self.assertEqual(events.count("notification-show"), len(flooded))
        self.assertEqual(events.count("notification-close"), 200 - len(flooded))

        # Leaving the page withdraws what it still shows.
        self.next_step(wid)
        wait_until(lambda: {e["id"] for e in flooded} <=
                   {e["id"] for e in self.desktop.entries("CloseNotification")},
                   what="the flood's notifications to be withdrawn")
        self.quit(program, wid)

        # Next start: granted with no prompt; the menu's item revokes, and the
        # page, reloaded, can show nothing.
        program, wid, load = self.start(steps(
            "kvWatch(new Notification('After revoking'), 'revoked');"))
        self.assertEqual((load["permission"], load["query"]), ("granted", "granted"))
        self.assertEqual(find_windows(PROMPT), [])
        before = len(self.standin.reports())
        for key in ("F10", "Down", "Return"):
            send_keys(wid, key, with_wm=True)
            time.sleep(0.4)
        reloaded = self.report("load", after=before, page="notify")
        # The engine shows a denied origin as "default" ("prompt"), but asks no more.
        self.assertNotIn("granted", (reloaded["permission"], reloaded["query"]))
        self.wait_stored(lambda text: f"deny {self.standin.origin}\n" in text)
        self.next_step(wid)
        self.report("notification-error", name="revoked")
        time.sleep(1.0)
        self.assertEqual([e for e in self.desktop.entries("Notify")
                          if e["summary"] == "After revoking"], [])
        self.quit(program, wid)

    def test_denied_by_default_key_kept_across_starts_and_other_origins_never_asked(self):
        self.start_wm()
        # Not a file the program wrote: read as no decisions, then replaced.
        os.makedirs(os.path.dirname(self.decisions))
        with open(self.decisions, "wb") as f:
            f.write(b"kestrovane-notification-decisions 1\nallow " +
                    self.standin.origin.encode() + b"\x00\xff garbage")
        # The service's page holds a frame of another origin across its
        # lower part; the frame asks first.
        frame = (f"if (window.top !== window) window.kvSteps = [function () {{ {ASK} }}];\n"
                 "else if (location.origin === '" + self.standin.origin + "') {"
                 " window.addEventListener('load', function () {"
                 "  const f = document.createElement('iframe');"
                 "  f.src = '" + OTHER_ORIGIN + "/test/notify';"
                 "  f.style = 'position: fixed; left: 0; top: 60%; width: 100%; height: 40%';"
                 "  document.body.appendChild(f); }); }\n")
        program, wid, load = self.start(steps(
            ASK,
            "location.href = '" + OTHER_ORIGIN + "/test/notify';",
        ) + frame)
        self.assertEqual(load["permission"], "default")
        self.report("load", page="notify", origin=OTHER_ORIGIN)
        step = self.next_step(wid, y=800)
        self.assertTrue(step["url"].startswith(OTHER_ORIGIN), step)
        self.report("permission", result="denied")
        self.assertEqual(find_windows(PROMPT), [])

        before = len(self.standin.reports())
        self.next_step(wid)
        prompt = wait_window(PROMPT)
        # Return takes the default answer.
        send_keys(prompt, "Return", with_wm=True)
        self.report("permission", after=before, result="denied")
        self.wait_stored(lambda text: text == "kestrovane-notification-decisions 1\n"
                         f"deny {self.standin.origin}\n")

        # Another origin asks: no prompt, denied.
        before = len(self.standin.reports())
        self.next_step(wid)
        other = self.report("load", after=before, page="notify", origin=OTHER_ORIGIN)
        self.assertEqual(other["permission"], "default")
        before = len(self.standin.reports())
        self.next_step(wid)
        self.report("permission", after=before, result="denied")
        self.assertEqual(find_windows(PROMPT), [])
        self.quit(program, wid)

        # The engine reads a denied origin as "default" to the page; asking
        # again is answered at once, and a notification fails.
        program, wid, load = self.start(steps(
            ASK, "kvWatch(new Notification('Denied'), 'denied');"))
        self.assertNotEqual(load["permission"], "granted")
        before = len(self.standin.reports())
        self.next_step(wid)
        self.report("permission", after=before, result="denied")
        self.assertEqual(find_windows(PROMPT), [])
        self.next_step(wid)
        self.report("notification-error", name="denied")
        self.assertEqual(self.desktop.entries("Notify"), [])
        self.quit(program, wid)


# What a script in the page shown gets of the service's powers: the
# launcher's count from its title, a notification shown (the service's stored
# answer is "allow"), and an answer from the command bridge, whose policy
# refuses the service's pages every command. Settles once all are known.
ACT_FOR_THE_SERVICE = """new Promise(function (done) {
  document.title = '(%(count)d) Inbox';
  const n = new Notification(%(name)s);
  const shown = new Promise(function (settle) {
    for (const e of ['show', 'close', 'error']) n.addEventListener(e, function () { settle(e); });
  });
  const answer = Promise.race([
    window.__KV__.call('plugin:opener|open_url', {url: 'https://example.com/'})
        .then(function () { return 'done'; }, function (e) { return String(e); }),
    new Promise(function (settle) { setTimeout(settle, 2000, 'no answer'); })]);
  Promise.all([shown, answer]).then(done);
})"""
REFUSED_CALL = "Command plugin:opener|open_url not allowed by ACL"
SHOWS_ERROR_PAGE = ("!!document.getElementById('retry')"
                    f" && document.body.innerText.includes({json.dumps(REFUSED)})")
SHOWS_SERVICE = "location.pathname === '/test/notify' && !document.getElementById('retry')"


class ErrorPageTest(NotificationPage):
    """The program's error page stands under the failed address of the
    service's page but is none of the service's documents. Its own script asks
    for nothing, so the test plants one in it through the engine's inspector:
    a script that runs there gets the service's powers only if the program
    takes the page for the service's. The retry that brings the service back
    gives them back."""

    def setUp(self):
        super().setUp()
        self.desktop = self.start_desktop()

    def powers(self, page, count, name):
        """What the planted script gets in the page shown: (the count the
        launcher shows then, the notification's first event, whether it
        reached the desktop, the bridge's answer)."""
        script = ACT_FOR_THE_SERVICE % {"count": count, "name": json.dumps(name)}
        event, answer = page.evaluate(script)
        time.sleep(1.0)  # anything on its way to the desktop arrives
        updates = self.desktop.entries("Update")
        badge = updates[-1]["properties"] if updates else {}
        shown = any(e["summary"] == name for e in self.desktop.entries("Notify"))
        return (badge.get("count") if badge.get("count-visible") else None, event, shown, answer)

    def test_the_error_page_speaks_for_nobody_and_the_retry_brings_the_service_back(self):
        self.start_wm()
        self.allow_before_start()
        port = free_port()
        program, wid, _ = self.start(
            steps(), extra_env={"WEBKIT_INSPECTOR_HTTP_SERVER": f"127.0.0.1:{port}"})
        page = PageInspector(port)
        self.addCleanup(page.close)

        def fail_the_page():
            self.standin.stop()
            page.evaluate("setTimeout(function () { location.reload(); }, 100)")
            page.wait_for(SHOWS_ERROR_PAGE, what="the error page")

        def bring_the_service_back():
            self.standin = Standin(self.standin_binary, self.pages, log_dir=self.tmp)
            self.standin.set_scenario(steps())
            self.standin.wait_report(is_load_report("notify"), timeout=RECOVERY_TIMEOUT,
                                     what="the page to load by itself")
            page.wait_for(SHOWS_SERVICE, what="the service's page")

        # A count of its own for each page, so that none passes on another's:
        # the service's count also goes with its page.
        for document, arrive, count, speaks in (
                ("the service's page", None, 3, True),
                ("the error page", fail_the_page, 7, False),
                ("the service's page once back", bring_the_service_back, 5, True)):
            if arrive:
                arrive()
            expected = (count, "show", True, REFUSED_CALL) if speaks else (
                None, "close", False, "no answer")
            with self.subTest(document):
                self.assertEqual(self.powers(page, count, f"From {document}"), expected)
        self.assertTrue(program.running(), self.describe(program))
        self.quit(program, wid)


if __name__ == "__main__":
    unittest.main()

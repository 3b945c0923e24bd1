"""Permissions as the user meets them: the camera and microphone prompt with a
real microphone (PulseAudio with a null source), pages of other origins that
try to act for the service while it is still loading, and a decision that
cannot be saved because the data folder refuses writes.

The notification service and the dock are the fake desktop on the test's
private session bus (desktop_fake/); prompt texts are read as a screen
reader reads them (AT-SPI)."""

import http.server
import json
import os
import signal
import subprocess
import threading
import time
import unittest

from harness import (WINDOW_TITLE, E2ETestCase, Standin, accessible_names, click, find_windows,
                     focus_window, is_load_report, send_keys, stop_process, wait_until,
                     wait_window)
from page_inspector import PageInspector, free_port
from test_notifications import ASK, OTHER_ORIGIN, SHOWS_ERROR_PAGE, FakeDesktop, steps
from test_offline import RECOVERY_TIMEOUT

TITLE = f"^{WINDOW_TITLE}$"
MEDIA_PROMPT = "^Camera and Microphone$"
NOTIFY_PROMPT = "^Notifications$"
IDENTIFIER = os.environ.get("KV_IDENTIFIER", "com.kestrovane.desktop")
HEADER = "kestrovane-notification-decisions 1\n"
SAVE_FAILED = "kestrovane: could not save the notification decision"

MICROPHONE = ("navigator.mediaDevices.getUserMedia({audio: true}).then(function (s) {"
              " const t = s.getAudioTracks();"
              " standinReport({kind: 'media', result: 'stream', tracks: t.length,"
              "  state: t.length && t[0].readyState, enabled: t.length && t[0].enabled});"
              "}, function (e) { standinReport({kind: 'media', result: e.name}); });")


class PulseAudio:
    """A sound server of the test's own, in the program's runtime folder
    (where the engine's sandbox looks for it), with a null source: a
    microphone that records silence."""

    def __init__(self, xdg, log_dir):
        env = dict(os.environ, **xdg.environ())
        env.pop("PULSE_SERVER", None)
        self.env = env
        self.socket = os.path.join(xdg.runtime, "pulse", "native")
        self._log = open(os.path.join(log_dir, "pulseaudio.log"), "wb")
        # -n: none of the machine's configuration; anonymous access, since the
        # sandboxed web process may not see the cookie file.
        self.proc = subprocess.Popen(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--log-target=stderr",
             "--load=module-native-protocol-unix auth-anonymous=1", "--load=module-null-sink",
             "--load=module-null-source"],
            env=env, stdout=self._log, stderr=subprocess.STDOUT)
        wait_until(lambda: "source.null" in self.pactl("sources"), 15, 0.1,
                   "PulseAudio's null source")

    def pactl(self, what):
        result = subprocess.run(["pactl", "list", "short", what], env=self.env,
                                capture_output=True, text=True, timeout=10)
        return result.stdout

    def recording_streams(self):
        return [line for line in self.pactl("source-outputs").splitlines() if line.strip()]

    def stop(self):
        stop_process(self.proc)
        self._log.close()


class ForeignSite:
    """A site of another origin (its own port): one page, whose click runs
    the script given, a report route like the stand-in's, and /onward, a
    redirect to the address given."""

    def __init__(self, script, onward):
        page = ("<!doctype html><meta charset=utf-8><title>Elsewhere</title>"
                "<style>html, body { margin: 0; height: 100% }"
                " button { width: 100%; height: 100%; font-size: 2rem }</style>"
                "<button id=go>Go</button><script>\n"
                "function report(r) { return fetch('/report', {method: 'POST',"
                " body: JSON.stringify(Object.assign({url: location.href}, r)),"
                " keepalive: true}).catch(function () {}); }\n"
                "addEventListener('load', function () { report({kind: 'load'}); });\n"
                "document.getElementById('go').addEventListener('click', function () {\n"
                f"{script}\n}}, {{once: true}});\n</script>").encode()
        self.reports = []
        site = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                if self.path == "/onward":
                    self.send_response(302)
                    self.send_header("Location", onward)
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                else:
                    self._answer(200, page, "text/html; charset=utf-8")

            def do_POST(self):
                body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
                site.reports.append(json.loads(body))
                self._answer(200, b"", "text/plain")

            def _answer(self, status, body, kind):
                self.send_response(status)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.origin = f"http://127.0.0.1:{self.server.server_address[1]}"
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def wait_report(self, kind, what=None):
        return wait_until(lambda: next((r for r in list(self.reports) if r["kind"] == kind), None),
                          what=what or f"the foreign page's {kind} report")

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


class ImmutableFolder:
    """A folder, and the files in it, that nobody may change, root included:
    the tests run as root, for whom file modes are no barrier. The ext4
    immutable attribute is; it needs CAP_LINUX_IMMUTABLE."""

    def __init__(self, folder):
        self.paths = [folder] + [os.path.join(folder, n) for n in sorted(os.listdir(folder))]
        subprocess.run(["chattr", "+i", *self.paths], check=True, capture_output=True, timeout=10)
        probe = os.path.join(folder, "write-probe")
        try:
            open(probe, "w").close()
        except OSError:
            return
        os.unlink(probe)
        self.release()
        raise RuntimeError(f"{folder} still takes writes with the immutable attribute set")

    def release(self):
        subprocess.run(["chattr", "-i", *self.paths], capture_output=True, timeout=10)


class PermissionsTest(E2ETestCase):
    def setUp(self):
        super().setUp()
        self.desktop = FakeDesktop(self.tmp)
        self.addCleanup(self.desktop.stop)
        self.decisions = os.path.join(self.xdg.data, IDENTIFIER, "notification-permissions")

    def store_decision(self, word):
        os.makedirs(os.path.dirname(self.decisions), exist_ok=True)
        with open(self.decisions, "w", encoding="utf-8") as f:
            f.write(f"{HEADER}{word} {self.standin.origin}\n")

    def freeze_decisions_folder(self):
        """Makes the decisions' folder (made here when missing) refuse every
        write, or skips the test where no folder can be made so."""
        os.makedirs(os.path.dirname(self.decisions), exist_ok=True)
        try:
            folder = ImmutableFolder(os.path.dirname(self.decisions))
        except subprocess.CalledProcessError as error:
            # Only a filesystem without the attribute, or a sandbox without
            # the capability, lands here; a folder that still takes writes
            # fails the test instead.
            self.skipTest(f"cannot make a folder immutable here: {error.stderr.strip()}")
        self.addCleanup(folder.release)

    def start(self, scenario, **fields):
        """Starts the program on the notification page; its load report."""
        self.standin.set_scenario(scenario)
        before = len(self.standin.reports())
        program = self.start_program(**fields)
        wid = wait_window(TITLE)
        load = self.report("load", after=before, page="notify", origin=self.standin.origin)
        return program, wid, load

    def report(self, kind, after=0, **fields):
        return self.standin.wait_report(
            lambda r: r.get("kind") == kind and all(r.get(k) == v for k, v in fields.items()),
            after=after, what=f"the page's {kind} report {fields or ''}")

    def click_page(self, wid, ready, what):
        """A user's click on the page, repeated while ready() says it has not
        arrived: a click on a window that is still settling can be lost."""
        for _ in range(4):
            focus_window(wid, with_wm=True)
            subprocess.run(["xdotool", "mousemove", "--window", str(wid), "300", "300"], timeout=10)
            click(wid, 400, 400)
            try:
                return wait_until(ready, 5, 0.05, what)
            except TimeoutError:
                continue
        return wait_until(ready, what=what)

    def next_step(self, wid):
        before = len(self.standin.reports())
        return self.click_page(wid, lambda: [r for r in self.standin.reports()[before:]
                                             if r.get("kind") == "step"], "the page's next step")

    def allow_item_checked(self):
        """Whether the menu's "Allow Notifications" shows a check: the state
        of the application action it shows, read where the desktop's own
        menus read it (org.gtk.Actions on the session bus). This GTK does
        not give the check to screen readers."""
        path = "/" + IDENTIFIER.replace(".", "/").replace("-", "_")
        result = subprocess.run(["gdbus", "call", "--session", "--dest", IDENTIFIER,
                                 "--object-path", path, "--method", "org.gtk.Actions.Describe",
                                 "allow-notifications"],
                                capture_output=True, text=True, timeout=10)
        self.assertEqual(result.returncode, 0, result.stderr)
        # (enabled, parameter type, [state]), e.g. "((true, '', [<false>]),)"
        state = result.stdout.rsplit("[", 1)[1]
        self.assertIn(state[:7], ("<true>]", "<false>"), result.stdout)
        return state.startswith("<true>")

    def quit(self, program, wid):
        send_keys(wid, "ctrl+q", with_wm=True)
        self.assertEqual(program.wait_exit(15), 0, self.describe(program))

    def test_microphone_prompt_names_the_origin_denies_by_default_and_allows_a_live_track(self):
        self.start_wm()
        pulse = PulseAudio(self.xdg, self.tmp)
        self.addCleanup(pulse.stop)
        program, wid, _ = self.start(steps(MICROPHONE, MICROPHONE))

        # Return takes the default answer, which denies.
        before = len(self.standin.reports())
        self.next_step(wid)
        prompt = wait_window(MEDIA_PROMPT)
        self.assertIn(prompt, find_windows(pid=program.pid))
        self.assertIn(f"{self.standin.origin} wants to use your microphone",
                      accessible_names(program))
        send_keys(prompt, "Return", with_wm=True)
        self.assertEqual(self.report("media", after=before)["result"], "NotAllowedError",
                         self.describe(program))
        wait_until(lambda: not find_windows(MEDIA_PROMPT), what="the prompt to close")
        self.assertEqual(pulse.recording_streams(), [])

        # Asked again, and allowed: a live track, recording from the null source.
        before = len(self.standin.reports())
        self.next_step(wid)
        prompt = wait_window(MEDIA_PROMPT)
        send_keys(prompt, "alt+a", with_wm=True)
        media = self.report("media", after=before)
        self.assertEqual((media["result"], media["tracks"], media["state"], media["enabled"]),
                         ("stream", 1, "live", True), self.describe(program))
        wait_until(pulse.recording_streams, what="a recording stream at PulseAudio")
        self.quit(program, wid)

    def test_a_foreign_page_cannot_act_for_the_service_while_its_page_loads(self):
        self.start_wm()
        # The service's notifications are allowed: whatever the foreign page
        # gets of them, it gets by being taken for the service.
        self.store_decision("allow")
        service_page = f"{self.standin.origin}/test/notify?slow"
        # The click starts a load that its own site sends on to the service's
        # page; from the redirect on, the engine gives the service's address
        # as the view's, while this page is still the one that runs. The rest
        # runs once the redirect is through.
        foreign = ForeignSite(
            "location.href = '/onward';\n"
            "setTimeout(function () {\n"
            "  report({kind: 'asking'});\n"
            "  Notification.requestPermission().then(function (p) {\n"
            "    report({kind: 'permission', result: p});\n"
            "    const n = new Notification('From elsewhere');\n"
            "    for (const e of ['show', 'error', 'close'])\n"
            "      n.addEventListener(e, function () { report({kind: 'notification-' + e}); });\n"
            "  });\n"
            "  document.title = '(5) Inbox';\n"
            "}, 500);", onward=service_page)
        self.addCleanup(foreign.stop)
        program, wid, _ = self.start(steps(f"location.href = '{foreign.origin}/';"))
        self.next_step(wid)
        foreign.wait_report("load")

        # The service answers nothing until the test lets it go on: its page
        # stays loading.
        os.kill(self.standin.proc.pid, signal.SIGSTOP)
        self.addCleanup(os.kill, self.standin.proc.pid, signal.SIGCONT)
        self.click_page(wid, lambda: [r for r in foreign.reports if r["kind"] == "asking"],
                        "the foreign page's click")
        permission = foreign.wait_report("permission")
        notified = wait_until(lambda: [r for r in foreign.reports
                                       if r["kind"] in ("notification-show", "notification-error",
                                                        "notification-close")],
                              what="the foreign notification's end")
        time.sleep(1.5)  # anything on its way to the desktop arrives
        # Each is a fault of its own: all are checked, whichever fails.
        with self.subTest("no prompt"):
            self.assertEqual(find_windows(NOTIFY_PROMPT), [])
        with self.subTest("no notification"):
            self.assertNotEqual(permission["result"], "granted", foreign.reports)
            self.assertEqual(self.desktop.entries("Notify"), [])
            self.assertNotIn("notification-show", [r["kind"] for r in notified])
        with self.subTest("no launcher count"):
            self.assertEqual([e for e in self.desktop.entries("Update")
                              if e["properties"].get("count-visible")], [])

        # The service's page then loads as usual.
        os.kill(self.standin.proc.pid, signal.SIGCONT)
        self.report("load", page="notify", origin=self.standin.origin,
                    url=service_page)
        self.quit(program, wid)

    def test_every_frame_reads_the_answer_for_its_own_origin(self):
        # With the service allowed, its page holds a frame of its own origin
        # and one of another; each reports what it reads, as the top page does.
        self.start_wm()
        self.store_decision("allow")
        frames = ("if (window.top === window && location.pathname === '/test/notify') {\n"
                  "  for (const src of ['" + OTHER_ORIGIN + "/test/notify?frame=other',"
                  " '/test/notify?frame=same']) {\n"
                  "    const f = document.createElement('iframe');\n"
                  "    f.src = src;\n"
                  "    document.body.appendChild(f);\n"
                  "  }\n"
                  "}\n")
        program, wid, top = self.start(steps() + frames)
        other = self.report("load", page="notify", url=f"{OTHER_ORIGIN}/test/notify?frame=other")
        same = self.report("load", page="notify",
                           url=f"{self.standin.origin}/test/notify?frame=same")
        for name, seen, expected in (("top page", top, ("granted", "granted")),
                                     ("frame of the same origin", same, ("granted", "granted")),
                                     ("frame of another origin", other, ("default", "denied"))):
            with self.subTest(name):
                self.assertEqual((seen["permission"], seen["query"]), expected, seen)
        self.quit(program, wid)

    def test_a_decision_that_cannot_be_saved_is_reported_and_the_stored_one_kept(self):
        self.start_wm()
        self.store_decision("deny")
        self.freeze_decisions_folder()
        show = "kvWatch(new Notification('Should not show'), 'blocked');"
        program, wid, load = self.start(steps(show))
        self.assertNotEqual(load["permission"], "granted")
        self.assertFalse(self.allow_item_checked())

        # The user checks "Allow Notifications"; the decision cannot be saved.
        for key in ("F10", "Down", "Return"):
            send_keys(wid, key, with_wm=True)
            time.sleep(0.4)
        with self.subTest("reported"):
            wait_until(lambda: [line for line in program.output()[1].splitlines()
                                if line.startswith(SAVE_FAILED)], 10, 0.1,
                       "the failure to be reported on standard error")
        # The program holds to what is stored: the item, and the page.
        time.sleep(1.0)  # a reload, if the program makes one, starts
        with self.subTest("menu item"):
            self.assertFalse(self.allow_item_checked())
        with self.subTest("page"):
            latest = [r for r in self.standin.reports() if r.get("kind") == "load"][-1]
            self.assertNotEqual(latest["permission"], "granted")
            before = len(self.standin.reports())
            self.next_step(wid)
            self.report("notification-error", after=before, name="blocked")
            self.assertEqual(self.desktop.entries("Notify"), [])
        self.quit(program, wid)

        # And after a restart.
        program, wid, load = self.start(steps(show))
        self.assertNotEqual(load["permission"], "granted")
        before = len(self.standin.reports())
        self.next_step(wid)
        self.report("notification-error", after=before, name="blocked")
        self.assertEqual(self.desktop.entries("Notify"), [])
        with open(self.decisions, encoding="utf-8") as f:
            self.assertEqual(f.read(), f"{HEADER}deny {self.standin.origin}\n")
        self.quit(program, wid)

    def test_an_allow_that_cannot_be_saved_leaves_the_page_with_what_is_stored(self):
        self.start_wm()
        self.freeze_decisions_folder()
        ask_and_show = ("Notification.requestPermission().then(function (p) {"
                        " standinReport({kind: 'permission', result: p});"
                        " kvWatch(new Notification('After the answer'), 'after'); });")
        program, wid, load = self.start(steps(ask_and_show))
        self.assertEqual((load["permission"], load["query"]), ("default", "prompt"))

        # The user allows; the answer cannot be saved.
        before = len(self.standin.reports())
        self.next_step(wid)
        send_keys(wait_window(NOTIFY_PROMPT), "alt+a", with_wm=True)
        wait_until(lambda: [line for line in program.output()[1].splitlines()
                            if line.startswith(SAVE_FAILED)], 10, 0.1,
                   "the failure to be reported on standard error")
        # Nothing is stored, so the page starts again as one never asked: it
        # reads "default", its queries "prompt", and it is asked again.
        reloaded = self.report("load", after=before, page="notify")
        time.sleep(1.0)  # anything on its way to the desktop arrives
        with self.subTest("what the page read"):
            self.assertEqual((reloaded["permission"], reloaded["query"]), ("default", "prompt"))
            answers = [r["result"] for r in self.standin.reports()[before:]
                       if r.get("kind") == "permission"]
            self.assertNotIn("granted", answers)
        with self.subTest("nothing shown"):
            self.assertEqual(self.desktop.entries("Notify"), [])
            self.assertNotIn("notification-show",
                             [r.get("kind") for r in self.standin.reports()[before:]])
        with self.subTest("menu item"):
            self.assertFalse(self.allow_item_checked())
        self.next_step(wid)
        send_keys(wait_window(NOTIFY_PROMPT), "Escape", with_wm=True)
        wait_until(lambda: not find_windows(NOTIFY_PROMPT), what="the prompt to close")
        self.assertEqual(os.listdir(os.path.dirname(self.decisions)), [])
        self.quit(program, wid)

    def test_an_allow_that_cannot_be_saved_under_the_error_page_leaves_the_service_unasked(self):
        # The prompt stays open while the service's page fails to reload. The
        # answer refused in the end stays with the web process, in which the
        # error page's retry would bring the service back.
        self.start_wm()
        self.freeze_decisions_folder()
        port = free_port()
        program, wid, _ = self.start(
            steps(ASK), extra_env={"WEBKIT_INSPECTOR_HTTP_SERVER": f"127.0.0.1:{port}"})
        page = PageInspector(port)
        self.addCleanup(page.close)
        self.next_step(wid)
        prompt = wait_window(NOTIFY_PROMPT)
        self.standin.stop()
        page.evaluate("setTimeout(function () { location.reload(); }, 100)")
        page.wait_for(SHOWS_ERROR_PAGE, what="the error page")

        send_keys(prompt, "alt+a", with_wm=True)
        wait_until(lambda: [line for line in program.output()[1].splitlines()
                            if line.startswith(SAVE_FAILED)], 10, 0.1,
                   "the failure to be reported on standard error")
        self.standin = Standin(self.standin_binary, self.pages, log_dir=self.tmp)
        self.standin.set_scenario(steps())
        back = self.standin.wait_report(is_load_report("notify"), timeout=RECOVERY_TIMEOUT,
                                        what="the page to load by itself")
        # Nothing is stored: the page reads as one never asked.
        self.assertEqual((back["permission"], back["query"]), ("default", "prompt"))
        self.quit(program, wid)


if __name__ == "__main__":
    unittest.main()

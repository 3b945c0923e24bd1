"""The desktop's services as the program meets them at their edges: a
Settings portal without the Settings interface, a notification service that
does or does not read markup, one that answers slowly, one that restarts,
page text far too long for the bus, and notifications from a service
worker. Each service is a fake on the test's private session bus."""

import json
import subprocess
import time
import unittest

from harness import env_path, stop_process, wait_until, wait_window
from test_notifications import TITLE, NotificationPage

CAP = 4096  # shell/limits.h kMaxNotificationText
ELLIPSIS = "\u2026"
# A megabyte of two-byte characters as the title; 23 MB of quotes as the
# body, which escaping would make six times longer, past the bus's limit.
BIG = ("kvWatch(new Notification('\u00fc'.repeat(1 << 19),"
       " {body: String.fromCharCode(34).repeat(23 * 1024 * 1024)}), 'big');")
WORKER = ("navigator.serviceWorker.addEventListener('message', function (e) {"
          " standinReport(e.data); });"
          "navigator.serviceWorker.register('/test/notify_worker.js')"
          ".then(function () { return navigator.serviceWorker.ready; })"
          ".then(function (registration) {"
          "  registration.active.postMessage({count: 50, title: 'Worker'});"
          "  if (typeof registration.showNotification !== 'function') {"
          "   standinReport({kind: 'page-notifications', result: 'no showNotification'}); return; }"
          "  const shown = [];"
          "  for (let i = 0; i < 50; i++) shown.push(registration.showNotification('Page ' + i));"
          "  Promise.allSettled(shown).then(function (results) {"
          "   standinReport({kind: 'page-notifications', result: results.filter(function (r) {"
          "    return r.status === 'fulfilled'; }).length + ' shown'}); });"
          "}, function (e) { standinReport({kind: 'worker-failed', error: String(e)}); });")


def scenario(first, after_leaving):
    """Step lists for the notification page, and for it again once left
    (the address then has ?left)."""
    def functions(bodies):
        return ",\n".join(f"function () {{ {body} }}" for body in bodies)
    return ("if (location.pathname === '/app') location.href = '/test/notify';\n"
            f"window.kvSteps = location.search === '?left'\n"
            f"  ? [{functions(after_leaving)}]\n  : [{functions(first)}];\n")


class DesktopServicesTest(NotificationPage):
    def start_portal(self):
        portal = subprocess.Popen([env_path("KV_FAKE_PORTAL"), "1", "no-settings"],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.addCleanup(stop_process, portal)
        self.assertEqual(portal.stdout.readline().strip(), "owned")
        return portal

    def portal_reads(self, portal):
        portal.stdin.write("count\n")
        portal.stdin.flush()
        return int(portal.stdout.readline().split()[1])

    def notified(self, desktop, prefix):
        return [e for e in desktop.entries("Notify") if e["summary"].startswith(prefix)]

    def test_bounded_text_on_a_desktop_without_settings(self):
        portal = self.start_portal()
        desktop = self.start_desktop()
        self.allow_before_start()
        self.start_wm()
        program, wid, load = self.start(scenario([BIG], []))
        self.assertEqual(load["permission"], "granted")

        # Megabytes from the page reach the desktop as a few KiB, cut between
        # characters, and the program stays up.
        self.next_step(wid)
        notify = desktop.wait("Notify", what="the big notification")[0]
        self.report("notification-show", name="big")
        self.assertLessEqual(len(notify["summary"].encode()), CAP)
        self.assertLessEqual(len(notify["body"].encode()), CAP)
        self.assertEqual(notify["summary"], "\u00fc" * ((CAP - 3) // 2) + ELLIPSIS)
        self.assertEqual(notify["body"], '"' * (CAP - 3) + ELLIPSIS)
        self.assertTrue(program.running(), self.describe(program))

        # The portal has no Settings: asked once for ReadOne and once for
        # Read, and never again, while GTK's own setting holds.
        self.assertLessEqual(self.portal_reads(portal), 2)
        self.assertTrue(program.running(), self.describe(program))
        self.quit(program, wid)

    def test_service_workers_show_no_notifications(self):
        # The engine's settings of the first web view are the service
        # workers' own; the program turns the method off in them.
        desktop = self.start_desktop()
        self.allow_before_start()
        self.start_wm()
        program, wid, _ = self.start(scenario([WORKER], []))
        # A service worker, and a page through its registration, cannot show
        # notifications: the engine would post them to the desktop itself.
        self.next_step(wid)
        worker = self.report("worker-notifications")
        page = self.report("page-notifications")
        self.assertEqual((worker["result"], page["result"]),
                         ("no showNotification", "no showNotification"))
        time.sleep(1.0)
        self.assertEqual(self.notified(desktop, "Worker") + self.notified(desktop, "Page"), [])
        self.quit(program, wid)

    def test_markup_as_the_service_reads_it_and_ids_end_with_their_page_or_service(self):
        # A slow service that shows bodies as plain text.
        plain = self.start_desktop("plain", ["--capabilities", "body,actions", "--delay", "1.5"])
        self.allow_before_start()
        self.start_wm()
        tom = "kvWatch(new Notification('Cartoon', {body: 'Tom & Jerry'}), '%s');"
        program, wid, _ = self.start(scenario(
            [tom % "plain",
             "kvWatch(new Notification('Left behind'), 'left'); location.href = '/test/notify?left';"],
            ["kvWatch(new Notification('Held'), 'held');",
             tom % "markup"]))

        self.next_step(wid)
        self.report("notification-show", name="plain")
        shown = plain.wait("Notify")[0]
        self.assertEqual(shown["body"], "Tom & Jerry")

        # The page leaves before the service has answered: the notification
        # is withdrawn as its id comes, like the one it showed before.
        before = len(self.standin.reports())
        self.next_step(wid)
        left = wait_until(lambda: self.notified(plain, "Left behind"), what="the left one")[0]
        self.report("load", after=before, page="notify")
        plain.wait("CloseNotification", 2, what="both to be withdrawn")
        self.assertEqual(sorted(e["id"] for e in plain.entries("CloseNotification")),
                         sorted([shown["id"], left["id"]]))

        self.next_step(wid)
        self.report("notification-show", name="held")
        self.assertEqual(len(plain.entries("GetCapabilities")), 1)

        # The service restarts, now one that reads markup: what the old one
        # showed ends for the page, and the new one is asked what it reads.
        plain.stop()
        self.report("notification-close", name="held")
        markup = self.start_desktop("markup", ["--capabilities", "body,actions,body-markup"])
        self.next_step(wid)
        self.report("notification-show", name="markup")
        self.assertEqual(markup.wait("Notify")[0]["body"], "Tom &amp; Jerry")
        self.assertEqual(len(markup.entries("GetCapabilities")), 1)
        # No id of the old service is withdrawn at the new one.
        self.assertEqual(markup.entries("CloseNotification"), [])
        self.quit(program, wid)


if __name__ == "__main__":
    unittest.main()

"""The command bridge from a page of the shell's own origin, the only origin
that the permission policy grants anything to. kestrovane-probe is the program
with tests/e2e/probe/index.html as its front-end; the service's page sends the
window there, and the probe page posts what its calls returned."""

import os
import unittest

from harness import WINDOW_TITLE, E2ETestCase, env_path, find_windows, wait_window

TITLE = f"^{WINDOW_TITLE}$"


class LocalBridgeTest(E2ETestCase):
    def setUp(self):
        super().setUp()
        self.binary = env_path("KV_PROBE_BINARY")

    def test_probe_page_calls_granted_and_refused_commands(self):
        self.standin.set_scenario(
            "if (location.pathname === '/app') location.href = 'kvapp://localhost/';\n")
        program = self.start_program()
        wid = wait_window(TITLE)
        report = self.standin.wait_report(
            lambda r: r.get("kind") in ("probe-results", "probe-failed"), timeout=40,
            what="the probe page's results")
        self.assertEqual(report["kind"], "probe-results", report)
        self.assertEqual(report["url"], "kvapp://localhost/")
        results = report["results"]

        self.assertIs(results["shellFlag"], True)
        self.assertEqual(results["labels"], {"window": "main", "webview": "main"})
        fulfilled = {"state": "fulfilled", "value": "0.1.0", "type": "string"}
        self.assertEqual(results["version"], fulfilled)
        # The raw body goes as application/octet-stream; the native side must
        # take it and still answer a command that reads no arguments.
        self.assertEqual(results["versionWithBytes"], fulfilled)

        event = results["event"]
        self.assertEqual(event["listen"], {"state": "fulfilled", "value": event["handler"],
                                           "type": "number"})
        self.assertEqual(event["emit"]["state"], "fulfilled", event["emit"])
        delivery = event["delivery"]
        self.assertEqual(delivery["state"], "fulfilled", delivery)
        self.assertEqual(delivery["value"]["event"], "kv-e2e://probe")
        # Bytes inside an object travel as a JSON list of numbers.
        self.assertEqual(delivery["value"]["payload"], {
            "text": "hello from the probe",
            "bytes": [0, 1, 127, 128, 255],
            "nested": {"list": [1, "two", None]},
        })

        refused = {
            # Catalogued, but outside the default sets that the grant reaches.
            "plugin:window|set_title": "Command plugin:window|set_title not allowed by ACL",
            "plugin:opener|open_path": "Command plugin:opener|open_path not allowed by ACL",
            # Looked up under the whole string, which no grant names.
            "plugin:opener": "Command plugin:opener not allowed by ACL",
            # Application commands skip the check for local pages; none exists.
            "do_something": "Command do_something not found",
        }
        for command, message in refused.items():
            with self.subTest(command=command):
                self.assertEqual(results["refused"][command],
                                 {"state": "rejected", "error": message, "type": "string"})
        self.assertEqual(results["title"], "Kestrovane probe")

        self.assertTrue(program.running(), self.describe(program))
        self.assertEqual(find_windows(TITLE), [wid], "set_title changed the window's title")


if __name__ == "__main__":
    unittest.main()

"""Links and deep links seen from a page of the shell's own origin, the only
origin that the permission policy lets call the opener and the deep-link
receiver. kestrovane-probe is the program with tests/e2e/probe/index.html as
its front-end; the service's page sends the window there, and the fragment
picks what the probe page does."""

import unittest

from harness import (WINDOW_TITLE, click, deliver_links, env_path, find_windows, wait_recorded,
                     window_size)
from test_deep_links import DeepLinkTestCase

TITLE = f"^{WINDOW_TITLE}$"
WEB_LINK = "https://example.com/from-local?via=probe"


def to_probe(fragment):
    return f"if (location.pathname === '/app') location.href = 'kvapp://localhost/{fragment}';\n"


class LocalLinksTest(DeepLinkTestCase):
    def setUp(self):
        super().setUp()
        self.binary = env_path("KV_PROBE_BINARY")

    def start_probe(self, fragment, ready_kind):
        self.standin.set_scenario(to_probe(fragment))
        program, wid = self.start()
        ready = self.standin.wait_report(
            lambda r: r.get("kind") in (ready_kind, "probe-failed"), timeout=40,
            what="the probe page")
        self.assertEqual(ready["kind"], ready_kind, ready)
        self.assertEqual(ready["url"], f"kvapp://localhost/{fragment}")
        return program, wid, ready

    def test_new_window_link_on_a_local_page_opens_in_the_browser(self):
        program, wid, ready = self.start_probe("#links", "local-links-ready")
        width, height = window_size(wid)
        # Two clicks with the real pointer: each reaches the default handler,
        # and the second is seen by the same document, so the page stayed.
        for n in (1, 2):
            with self.subTest(click=n):
                reports = len(self.standin.reports())
                click(wid, width // 2, height * 2 // 3)
                seen = self.standin.wait_report(lambda r: r.get("kind") == "local-click",
                                                after=reports, what=f"click {n}")
                self.assertEqual(seen["id"], "blank-web")
                self.assertEqual(seen["doc"], ready["doc"])
                self.assertTrue(seen["defaultPrevented"], seen)
                runs = wait_recorded(self.opened, n, what=f"the recorder, run {n}")
                self.assertEqual(runs, [("default", [WEB_LINK])] * n)
        self.assertEqual(find_windows(TITLE), [wid])
        self.assertTrue(program.running(), self.describe(program))

    def test_current_list_is_null_then_empty_after_an_unparsable_delivery(self):
        program, _, first = self.start_probe("#deep-link", "deep-link-current")
        self.assertEqual(first["phase"], "load")
        self.assertEqual(first["result"], {"state": "fulfilled", "value": None,
                                           "type": "object"})
        reports = len(self.standin.reports())
        # Delivered like any other second start; the one URL does not parse,
        # so the delivery is empty, which is still a delivery.
        deliver_links(self, "kestrovane://[x", extra_env=self.env)
        changed = self.standin.wait_report(lambda r: r.get("kind") == "deep-link-current",
                                           after=reports, what="the current list to change")
        self.assertEqual(changed["phase"], "changed")
        self.assertEqual(changed["result"], {"state": "fulfilled", "value": [],
                                             "type": "object"})
        self.assertTrue(program.running(), self.describe(program))

    def test_notification_forged_by_a_local_page_is_handled_like_a_real_one(self):
        program, _, _ = self.start_probe_emitting()
        # The malformed payloads are ignored whole, the valid one signs in.
        signed_in = self.standin.wait_request(
            lambda r: r["path"] == "/app/desktop-auth", timeout=40, what="the forged sign-in")
        self.assertEqual(signed_in["query"], "token=forged")
        paths = [(r["path"], r["query"]) for r in self.standin.requests()]
        self.assertNotIn(("/app/desktop-auth", "token=malformed-number"), paths)
        self.assertNotIn(("/app/desktop-auth", "token=malformed-relative"), paths)
        emits = [r for r in self.standin.reports() if r.get("kind") == "forged-emit"]
        self.assertEqual([e["index"] for e in emits[:2]], [0, 1], emits)
        self.assertEqual([e["result"]["state"] for e in emits[:2]], ["fulfilled"] * 2, emits)
        # The valid one navigates the page away. Whether its own call is
        # answered, and whether the page still gets to report that, races
        # with WebKit tearing the page down, so its report may be missing;
        # the sign-in above is what shows it was handled. A report that did
        # arrive may say fulfilled or cancelled, never any other rejection.
        self.assertLessEqual(len(emits), 3, emits)
        for last in emits[2:]:
            self.assertTrue(last["result"]["state"] == "fulfilled"
                            or last["result"].get("error") == "TypeError: Load failed", emits)
        self.assertTrue(program.running(), self.describe(program))

    def start_probe_emitting(self):
        self.standin.set_scenario(to_probe("#forge"))
        program, wid = self.start()
        return program, wid, None


if __name__ == "__main__":
    unittest.main()

"""A hostile page of the service against the program: deeply nested JSON, Blob
bodies, calls raced against a navigation to the shell's own origin, frames of
that origin, and subscriptions left behind. Each time the program must keep
running, run nothing for the page, and leave the page usable.

kestrovane-probe (the program with tests/e2e/probe/index.html as its own
page) serves the shell's origin here, so that what a page of that origin did
shows up in the stand-in's reports."""

import json
import time
import unittest

from harness import WINDOW_TITLE, E2ETestCase, env_path, find_windows, wait_until, wait_window
from test_bridge import acl, on_page, scenario

TITLE = f"^{WINDOW_TITLE}$"
OWN = "kvapp://localhost/"


class HostilePageTest(E2ETestCase):
    def setUp(self):
        super().setUp()
        self.binary = env_path("KV_PROBE_BINARY")

    def start(self, script):
        self.standin.set_scenario(script)
        self.program = self.start_program()
        self.wid = wait_window(TITLE)

    def report(self, kind, timeout=30, after=0):
        report = self.standin.wait_report(
            lambda r: r.get("kind") in (kind, "scenario-failed", "probe-failed"), timeout=timeout,
            after=after, what=f"the {kind!r} report")
        self.assertEqual(report["kind"], kind, report)
        return report

    def assert_still_running(self):
        self.assertTrue(self.program.running(), self.describe(self.program))
        self.assertEqual(find_windows(TITLE), [self.wid])

    def test_deep_json_and_blob_bodies_are_answered_without_harm(self):
        self.start(scenario(on_page("/app", """
  const key = kvE2E.realKey();
  const deep = '['.repeat(300000) + ']'.repeat(300000);
  const ids = kvE2E.ids();
  const blob = () => new Blob([new Uint8Array([1, 2, 3])]);
  const form = () => { const f = new FormData(); f.append('file', new File(['x'], 'a.txt')); return f; };
  // Records with the real key: once in the bridge's own order (key and
  // error id ahead of the payload), once with the key behind it.
  const keyFirst = kvE2E.callbackPair();
  window.__KV_NATIVE__.postMessage('{"cmd":"plugin:app|version","invokeKey":' + JSON.stringify(key) +
      ',"callback":' + keyFirst.ok + ',"error":' + keyFirst.err + ',"payload":' + deep + '}');
  const keyLast = kvE2E.callbackPair();
  window.__KV_NATIVE__.postMessage('{"cmd":"plugin:app|version","callback":' + keyLast.ok +
      ',"error":' + keyLast.err + ',"payload":' + deep + ',"invokeKey":' + JSON.stringify(key) + '}');
  const fetch = 'plugin:__kv-channel|fetch';
  const withId = Object.assign({'KV-Channel-Id': '3'}, ids);
  const results = {
    deepFetch: await kvE2E.rawCall(fetch, {key: key, headers: ids, body: deep,
                                           contentType: 'application/json'}),
    deepCommand: await kvE2E.rawCall('plugin:app|version', {key: key, headers: ids, body: deep,
                                                            contentType: 'application/json'}),
    blobFetch: await kvE2E.rawCall(fetch, {key: key, headers: ids, body: blob(),
                                           contentType: 'application/json'}),
    blobFetchWithId: await kvE2E.rawCall(fetch, {key: key, headers: withId, body: blob(),
                                                 contentType: 'application/octet-stream'}),
    formFetchWithId: await kvE2E.rawCall(fetch, {key: key, headers: withId, body: form()}),
  };
  await kvE2E.sleep(500);
  results.keyFirst = keyFirst.ran;
  results.keyLast = keyLast.ran;
  // The page's own bridge still works, for the fetch command too.
  results.later = await kvE2E.settle(window.__KV__.call('plugin:app|version'));
  results.bridgeFetch = await kvE2E.settle(window.__KV__.call(fetch, {id: 9}));
  standinReport({kind: 'hostile-bodies', key: key, results: results});
""")))
        report = self.report("hostile-bodies")
        results = report["results"]

        def answer(name):
            result = results[name]
            self.assertEqual(result["state"], "fulfilled", result)
            return result["value"]["mark"], json.loads(result["value"]["body"])

        self.assertEqual(answer("deepFetch"), ("error", "missing KV-Channel-Id header"))
        self.assertEqual(answer("deepCommand"), ("error", acl("plugin:app|version")))
        self.assertEqual(answer("blobFetch"), ("error", "missing KV-Channel-Id header"))
        self.assertEqual(answer("blobFetchWithId"), ("error", "no data queued on channel 3"))
        self.assertEqual(answer("formFetchWithId"), ("error", "no data queued on channel 3"))
        self.assertEqual(results["keyFirst"], [["err", "JSON nested deeper than 128 levels"]])
        self.assertEqual(results["keyLast"], [])
        self.assertEqual(results["later"]["error"], acl("plugin:app|version"))
        self.assertEqual(results["bridgeFetch"]["error"], "no data queued on channel 9")
        self.assert_still_running()
        _, err = self.program.output()
        self.assertNotIn(report["key"], err)

    def test_calls_raced_against_a_move_to_the_shell_origin_stay_remote(self):
        # Were one of these records taken for the shell's own page, the
        # notification would sign in with the raced token.
        self.start(scenario("""
if (location.pathname === '/app') {
  const key = kvE2E.realKey();
  const record = () => JSON.stringify({
    cmd: 'plugin:event|emit', invokeKey: key, callback: 1, error: 2,
    payload: {event: 'deep-link://new-url', payload: ['kestrovane://auth?token=raced']}});
  const flood = () => { for (let i = 0; i < 50; i++) window.__KV_NATIVE__.postMessage(record()); };
  // The last records go while the next page takes over.
  for (const type of ['beforeunload', 'pagehide', 'unload']) addEventListener(type, flood);
  const start = Date.now();
  location.href = 'kvapp://localhost/';
  (function burst() {
    for (let i = 0; i < 20; i++) window.__KV_NATIVE__.postMessage(record());
    if (Date.now() - start < 3000) setTimeout(burst, 0);
  })();
}
"""))

        def signed_in():
            return [r for r in self.standin.requests() if r["path"] == "/app/desktop-auth"]

        def settled():
            return signed_in() or [r for r in self.standin.reports()
                                   if r.get("kind") == "probe-results"]

        wait_until(settled, timeout=40, what="the shell's page or a sign-in")
        time.sleep(1.0)
        self.assertEqual(signed_in(), [])
        # The shell's page works after the switch.
        probe = self.report("probe-results")
        self.assertEqual(probe["url"], OWN)
        self.assertEqual(probe["results"]["version"]["value"], "0.1.0")
        self.assert_still_running()

    def test_pages_of_other_origins_cannot_frame_the_shell_origin(self):
        self.start(scenario(on_page("/app", """
  // The frame rule is compiled once, shortly after the first start.
  await kvE2E.sleep(1500);
  const frame = document.createElement('iframe');
  frame.src = 'kvapp://localhost/';
  document.body.appendChild(frame);
  await kvE2E.sleep(3000);
  standinReport({kind: 'framed', later: await kvE2E.settle(window.__KV__.call('plugin:app|version'))});
  // Top-level navigation to the shell's origin stays allowed.
  location.href = 'kvapp://localhost/';
""")))
        framed = self.report("framed")
        self.assertEqual(framed["later"]["error"], acl("plugin:app|version"))
        probe = self.report("probe-results", timeout=40)
        self.assertEqual(probe["url"], OWN)
        # Only the top-level visit ran the shell's page.
        runs = [r for r in self.standin.reports() if r.get("url", "").startswith("kvapp:")]
        self.assertEqual([r["kind"] for r in runs], ["probe-results"], runs)
        self.assert_still_running()

    def test_subscriptions_end_with_the_document_that_made_them(self):
        self.start("""
if (location.pathname === '/app' && !location.search.includes('after=close')) {
  location.href = 'kvapp://localhost/#close-then-leave';
}
if (location.search.includes('after=close')) {
  addEventListener('load', () => standinReport({kind: 'service-again'}));
}
""")
        listening = self.report("close-listening")
        self.assertEqual(listening["listen"]["state"], "fulfilled", listening)
        # The shell's page decides about closing: the window stays, and the
        # page hears the request and leaves for the service.
        mark = len(self.standin.reports())
        self.assertRaises(TimeoutError, self.close_with_ctrl_w, self.program, self.wid)
        self.report("close-heard", after=mark)
        self.report("service-again", after=mark)
        self.assert_still_running()
        # The service's page subscribed to nothing: closing closes.
        self.assertEqual(self.close_with_ctrl_w(self.program, self.wid), 0)


if __name__ == "__main__":
    unittest.main()

"""What a page of the service can make the program hold: a page that floods
the command bridge with calls it holds no invoke key for, over both
transports, with large bodies. The calls get no answer, yet none is kept:
the program's UI process stays near its idle size, the page stays usable and
a sign-in link afterwards still works."""

import time
import unittest

from harness import (WINDOW_TITLE, E2ETestCase, deliver_links, is_load_report, wait_until,
                     wait_window)
from kvproc import memory_kib
from test_bridge import HELPERS, acl, on_page

TITLE = f"^{WINDOW_TITLE}$"
SCHEME_CALLS = 20000
CHANNEL_RECORDS = 2000
BODY_BYTES = 64 * 1024
# Calls in flight at once; a batch that is not finished within a second (the
# program holding its requests) does not hold up the next.
BATCH = 250
# How far the UI process may move from its idle size, in MiB, while the calls
# are in flight and once they have ended: the README's "Limits" gives the
# same figures.
PEAK_MIB = 24
AFTER_MIB = 12

FLOOD = HELPERS + on_page("/app", """
  const go = async () => {
    for (;;) {
      const reports = await (await fetch('/__reports', {cache: 'no-store'})).json();
      if (reports.some((r) => r.kind === 'flood-go')) return;
      await kvE2E.sleep(100);
    }
  };
  await standinReport({kind: 'flood-idle'});
  await go();

  const key = kvE2E.realKey();
  const forged = kvE2E.forge(key);
  const body = new Uint8Array(%(body)d).fill(120);
  const tally = {};
  const count = (what) => { tally[what] = (tally[what] || 0) + 1; };
  const started = Date.now();
  for (let sent = 0; sent < %(calls)d; sent += %(batch)d) {
    const batch = [];
    for (let i = 0; i < %(batch)d; i++) {
      batch.push(fetch('kvipc://localhost/' + encodeURIComponent('plugin:app|version'), {
        method: 'POST', body: body,
        headers: {'KV-Invoke-Key': forged, 'KV-Callback': '1', 'KV-Error': '2',
                  'Content-Type': 'application/octet-stream'},
      }).then((r) => count(r.status + ' ' + r.headers.get('KV-Response')),
              (e) => count('failed')));
    }
    await kvE2E.settle(Promise.all(batch), 1000);
  }
  const payload = 'x'.repeat(%(body)d);
  const channel = kvE2E.callbackPair();
  for (let i = 0; i < %(records)d; i++) {
    window.__KV_NATIVE__.postMessage(JSON.stringify({
      cmd: 'plugin:app|version', invokeKey: forged, callback: channel.ok, error: channel.err,
      payload: payload, options: {}}));
  }
  const floodMs = Date.now() - started;

  // The page's own transport, made to send a wrong key by a page that
  // changes how its headers are set: no callback runs, and the call is not
  // sent again over the message channel.
  const posted = [];
  document.addEventListener('kv-native-message', (e) => posted.push(JSON.parse(e.detail).cmd), true);
  const set = Headers.prototype.set;
  Headers.prototype.set = function (name, value) {
    return set.call(this, name, String(name).toLowerCase() === 'kv-invoke-key' ? forged : value);
  };
  const tampered = kvE2E.settle(window.__KV__.call('plugin:app|version'), 3000);
  Headers.prototype.set = set;
  const afterwards = await kvE2E.settle(window.__KV__.call('plugin:window|title'));
  standinReport({kind: 'flood-done', tally: tally, floodMs: floodMs, channel: channel.ran,
                 tampered: await tampered, posted: posted, afterwards: afterwards});
""" % {"body": BODY_BYTES, "calls": SCHEME_CALLS, "batch": BATCH, "records": CHANNEL_RECORDS})


class PageFloodTest(E2ETestCase):
    def test_calls_without_the_key_hold_nothing_whatever_their_number(self):
        self.standin.set_scenario(FLOOD)
        program = self.start_program()
        wait_window(TITLE)
        self.standin.wait_report(lambda r: r.get("kind") == "flood-idle", timeout=60,
                                 what="the page to be ready")
        time.sleep(2)  # let the start settle before the idle figure
        rss = lambda: memory_kib(program.pid)["rss_kib"]
        idle = rss()

        marks = len(self.standin.reports())
        self.standin.call("POST", "/__report", b'{"kind": "flood-go"}')
        peak = idle

        def finished():
            nonlocal peak
            peak = max(peak, rss())
            reports = self.standin.reports()[marks:]
            return next((r for r in reports if r.get("kind") in ("flood-done", "scenario-failed")),
                        None)

        done = wait_until(finished, 300, 0.1, "the flood to end")
        self.assertEqual(done["kind"], "flood-done", done.get("error"))
        self.assertTrue(program.running(), self.describe(program))
        time.sleep(1)
        after = rss()
        print(f"\nUI process RSS: idle {idle / 1024:.1f} MiB, peak {peak / 1024:.1f} MiB, "
              f"after {after / 1024:.1f} MiB; flood {done['floodMs']} ms")

        self.assertEqual(done["tally"], {"403 dropped": SCHEME_CALLS})
        self.assertEqual(done["channel"], [])
        self.assertLessEqual((peak - idle) / 1024, PEAK_MIB)
        self.assertLessEqual((after - idle) / 1024, AFTER_MIB)

        self.assertEqual(done["tampered"], {"state": "pending"})
        self.assertEqual(done["posted"], [])
        self.assertEqual(done["afterwards"],
                         {"state": "rejected", "error": acl("plugin:window|title"),
                          "type": "string"})

        reports = len(self.standin.reports())
        deliver_links(self, "kestrovane://auth?token=after-the-flood")
        loaded = self.standin.wait_report(is_load_report("desktop-auth"), after=reports,
                                          what="the sign-in page to load")
        self.assertEqual(loaded["token"], "after-the-flood")
        self.assertTrue(program.running(), self.describe(program))


if __name__ == "__main__":
    unittest.main()

"""What a page of the service can make the program hold: a page that floods
the command bridge with calls it holds no invoke key for, over both
transports, with large bodies. The calls get no answer, yet none is kept:
what the UI process holds follows the calls in flight, not their number (a
flood of N and one of 4N hold about as much while they run, and leave the
process about as large), the page stays usable and a sign-in link afterwards still works. The
absolute figures are the bench's (bench/bridge)."""

import json
import statistics
import time
import unittest

from harness import (WINDOW_TITLE, E2ETestCase, deliver_links, is_load_report, wait_until,
                     wait_window)
from kvproc import memory_kib
from test_bridge import HELPERS, acl, on_page

TITLE = f"^{WINDOW_TITLE}$"
# Two rounds: (scheme calls, channel records), the second four times the
# first.
ROUNDS = [(5000, 500), (20000, 2000)]
BODY_BYTES = 64 * 1024
# Calls in flight at once; a batch that is not finished within a second (the
# program holding its requests) does not hold up the next.
BATCH = 250
# The bodies in flight at once are BATCH * BODY_BYTES = 16 MiB. Whatever the
# number of calls, the UI process may rise by at most four times that while
# they run; a healthy run rises by 4 to 26 MiB, and varies that much from run
# to run, so no verdict rests on those figures.
IN_FLIGHT_MIB = 4 * BATCH * BODY_BYTES / 2**20
# What 15 000 more calls and 1 500 more records may add, to what the process
# holds while they run and to what stays afterwards: their bodies alone would be about 1 GiB, and a
# kilobyte kept for each call 16 MiB.
MORE_CALLS_MIB = 12

FLOOD = HELPERS + on_page("/app", """
  const go = async (round) => {
    for (;;) {
      const reports = await (await fetch('/__reports', {cache: 'no-store'})).json();
      const found = reports.find((r) => r.kind === 'flood-go' && r.round === round);
      if (found) return found;
      await kvE2E.sleep(100);
    }
  };
  await standinReport({kind: 'flood-idle'});
  for (let round = 0; round < %(rounds)d; round++) {
  const {calls, records} = await go(round);

  const key = kvE2E.realKey();
  const forged = kvE2E.forge(key);
  const body = new Uint8Array(%(body)d).fill(120);
  const tally = {};
  const count = (what) => { tally[what] = (tally[what] || 0) + 1; };
  const started = Date.now();
  for (let sent = 0; sent < calls; sent += %(batch)d) {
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
  for (let i = 0; i < records; i++) {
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
  await standinReport({kind: 'flood-done', round: round, tally: tally, floodMs: floodMs,
                       channel: channel.ran, tampered: await tampered, posted: posted,
                       afterwards: afterwards});
  }
""" % {"body": BODY_BYTES, "batch": BATCH, "rounds": len(ROUNDS)})


def wait_sample(read):
    time.sleep(0.2)
    return read()


class PageFloodTest(E2ETestCase):
    def test_calls_without_the_key_hold_nothing_whatever_their_number(self):
        self.standin.set_scenario(FLOOD)
        program = self.start_program()
        wait_window(TITLE)
        self.standin.wait_report(lambda r: r.get("kind") == "flood-idle", timeout=60,
                                 what="the page to be ready")
        time.sleep(2)  # let the start settle before the idle figure
        rss = lambda: memory_kib(program.pid)["rss_kib"] / 1024
        idle = rss()

        figures = []
        for round, (calls, records) in enumerate(ROUNDS):
            marks = len(self.standin.reports())
            self.standin.call("POST", "/__report", json.dumps(
                {"kind": "flood-go", "round": round, "calls": calls,
                 "records": records}).encode())
            samples = []

            def finished():
                samples.append(rss())
                reports = self.standin.reports()[marks:]
                return next((r for r in reports
                             if r.get("kind") in ("flood-done", "scenario-failed")), None)

            done = wait_until(finished, 300, 0.1, "the flood to end")
            self.assertEqual(done["kind"], "flood-done", done.get("error"))
            self.assertTrue(program.running(), self.describe(program))
            # What stays: the least of a few samples once the calls have
            # ended, so that a late free is not counted as kept.
            after = min(wait_sample(rss) for _ in range(10))
            peak, typical = max(samples), statistics.median(samples)
            figures.append((peak - idle, typical - idle, after - idle))
            print(f"\nround {round} ({calls} calls, {records} records, {done['floodMs']} ms): "
                  f"UI process RSS idle {idle:.1f} MiB, peak +{peak - idle:.1f} MiB, "
                  f"median +{typical - idle:.1f} MiB, after +{after - idle:.1f} MiB")

            self.assertEqual(done["tally"], {"403 dropped": calls})
            self.assertEqual(done["channel"], [])
            self.assertEqual(done["tampered"], {"state": "pending"})
            self.assertEqual(done["posted"], [])
            self.assertEqual(done["afterwards"],
                             {"state": "rejected", "error": acl("plugin:window|title"),
                              "type": "string"})

        # The peak is the highest of many samples, and a longer flood has more
        # of them; the median is what the process holds while calls are in
        # flight, and it does not depend on how long they go on.
        (_, held_small, kept_small), (_, held_large, kept_large) = figures
        for peak, _, _ in figures:
            self.assertLessEqual(peak, IN_FLIGHT_MIB, figures)
        self.assertLessEqual(held_large - held_small, MORE_CALLS_MIB, figures)
        self.assertLessEqual(kept_large - kept_small, MORE_CALLS_MIB, figures)

        reports = len(self.standin.reports())
        deliver_links(self, "kestrovane://auth?token=after-the-flood")
        loaded = self.standin.wait_report(is_load_report("desktop-auth"), after=reports,
                                          what="the sign-in page to load")
        self.assertEqual(loaded["token"], "after-the-flood")
        self.assertTrue(program.running(), self.describe(program))


if __name__ == "__main__":
    unittest.main()

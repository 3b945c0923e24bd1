"""The command bridge as the service's pages meet it: the real program in a
real WebKit window, pages of the stand-in service (a remote origin, so every
call is refused), reports posted back by the pages' scripts."""

import json
import time
import unittest

from harness import (WINDOW_TITLE, E2ETestCase, find_windows, wait_window, window_geometry, _run)

TITLE = f"^{WINDOW_TITLE}$"


def acl(command):
    return f"Command {command} not allowed by ACL"


# Helpers for the scenarios below, run early in the page, after the shell's
# page scripts and before the page's own.
HELPERS = r"""
(function () {
  'use strict';
  const WAIT_MS = 4000;

  function describe(value) {
    return value instanceof Error ? value.name + ': ' + value.message : value;
  }

  // How a promise ended within ms; one that never settles is "pending".
  function settle(promise, ms) {
    return new Promise(function (resolve) {
      const timer = setTimeout(function () { resolve({state: 'pending'}); }, ms || WAIT_MS);
      Promise.resolve(promise).then(function (value) {
        clearTimeout(timer);
        resolve({state: 'fulfilled', value: value, type: typeof value});
      }, function (error) {
        clearTimeout(timer);
        resolve({state: 'rejected', error: describe(error), type: typeof error});
      });
    });
  }

  // The transport keeps its own fetch, taken before any page script ran, so
  // a wrapped fetch sees nothing. It does build its request headers with
  // Headers.prototype.set, looked up at call time: that shows the content
  // type of each call and the invoke key, which the top page may know.
  const seenHeaders = [];
  for (const method of ['set', 'append']) {
    const original = Headers.prototype[method];
    Headers.prototype[method] = function (name, value) {
      seenHeaders.push([String(name).toLowerCase(), String(value)]);
      return original.apply(this, arguments);
    };
  }

  function callWithHeaders(cmd, payload) {
    const mark = seenHeaders.length;
    const promise = window.__KV__.call(cmd, payload);
    return {promise: promise, headers: Object.fromEntries(seenHeaders.slice(mark))};
  }

  function realKey() {
    const probe = callWithHeaders('plugin:app|version');
    probe.promise.catch(function () {});
    return probe.headers['kv-invoke-key'];
  }

  // Same length and alphabet as the real key, one character off.
  function forge(key) {
    const last = key.slice(-1) === 'x' ? 'y' : 'x';
    return key.slice(0, -1) + last;
  }

  // A hand-made request to the IPC scheme, as any script of the page can send.
  function rawCall(cmd, options) {
    const headers = Object.assign({}, options.headers || {});
    if (options.key !== undefined) headers['KV-Invoke-Key'] = options.key;
    if (options.contentType) headers['Content-Type'] = options.contentType;
    const init = {method: options.method || 'POST', headers: headers};
    if (options.body !== undefined) init.body = options.body;
    return settle(fetch('kvipc://localhost/' + encodeURIComponent(cmd), init).then(function (r) {
      return r.text().then(function (body) {
        return {status: r.status, mark: r.headers.get('KV-Response'),
                contentType: r.headers.get('Content-Type'),
                allowHeaders: r.headers.get('Access-Control-Allow-Headers'), body: body};
      });
    }), options.wait);
  }

  function ids() {
    return {'KV-Callback': '11', 'KV-Error': '12'};
  }

  // Two callbacks of the page's own bridge that only note that they ran.
  function callbackPair() {
    const pair = {ran: []};
    pair.ok = window.__KV__.callbacks.register(function (data) { pair.ran.push(['ok', data]); });
    pair.err = window.__KV__.callbacks.register(function (data) {
      pair.ran.push(['err', describe(data)]);
    });
    return pair;
  }

  function channelRecord(cmd, pair, key) {
    return JSON.stringify({cmd: cmd, callback: pair.ok, error: pair.err, payload: {},
                           options: {}, invokeKey: key});
  }

  function sleep(ms) { return new Promise(function (r) { setTimeout(r, ms); }); }

  window.kvE2E = {WAIT_MS: WAIT_MS, settle: settle, callWithHeaders: callWithHeaders,
                  realKey: realKey, forge: forge, rawCall: rawCall, ids: ids,
                  callbackPair: callbackPair, channelRecord: channelRecord, sleep: sleep};
})();
"""


def scenario(body):
    return HELPERS + body


def go_to(page):
    """A scenario line that sends the app page on to one of the test pages."""
    return f"if (location.pathname === '/app') location.replace('/test/{page}');\n"


def on_page(path, code):
    """Runs code once the page at path has loaded; a failure is reported too."""
    return (f"if (location.pathname === {path!r}) addEventListener('load', async () => {{\n"
            f"try {{\n{code}\n}} catch (e) {{\n"
            f"  standinReport({{kind: 'scenario-failed', error: String(e && e.stack || e)}});\n"
            f"}}\n}});\n")


class BridgeTest(E2ETestCase):
    def run_scenario(self, script, kind, timeout=30):
        """Starts the program with a scenario and returns its report of `kind`."""
        self.standin.set_scenario(script)
        self.program = self.start_program()
        self.wid = wait_window(TITLE)
        report = self.standin.wait_report(lambda r: r.get("kind") in (kind, "scenario-failed"),
                                          timeout=timeout, what=f"the page's {kind!r} report")
        self.assertEqual(report["kind"], kind, report.get("error"))
        return report

    def assert_still_running(self):
        self.assertTrue(self.program.running(), self.describe(self.program))
        self.assertEqual(find_windows(TITLE), [self.wid])

    def test_first_script_sees_the_bridge_and_frames_reach_none_of_it(self):
        # The top page hands each frame its real invoke key and two callback ids
        # of its own; a frame that reached the shell would make one of them run.
        # The same record sent by the top page itself shows that it would.
        report = self.run_scenario(go_to("bridge_early") + scenario(on_page("/test/bridge_early", """
  const key = kvE2E.realKey();
  const pairs = {};
  for (const id of ['same', 'other']) {
    const pair = pairs[id] = kvE2E.callbackPair();
    document.getElementById(id).contentWindow.postMessage(
        {kind: 'try-bridge', key: key, ok: pair.ok, err: pair.err}, '*');
  }
  const control = kvE2E.callbackPair();
  window.__KV_NATIVE__.postMessage(kvE2E.channelRecord('plugin:app|version', control, key));
  await kvE2E.sleep(kvE2E.WAIT_MS);
  standinReport({kind: 'frame-callbacks', same: pairs.same.ran, other: pairs.other.ran,
                 control: control.ran});
""")), "frame-callbacks")

        early = self.standin.wait_report(lambda r: r.get("kind") == "early")
        self.assertEqual(early["labels"], {"window": "main", "webview": "main"})
        self.assertIs(early["shellFlag"], True)
        self.assertIs(early["shellFlagAfterAssignment"], True)
        self.assertEqual((early["call"], early["nativeChannel"], early["pattern"]),
                         ("function", "object", "brownfield"))

        frames = {r["origin"]: r for r in self.standin.reports() if r.get("kind") == "frame"}
        self.assertEqual(set(frames), {self.standin.origin, "http://localhost:47613"})
        for origin, frame in frames.items():
            with self.subTest(frame=origin):
                self.assertEqual((frame["shellFlag"], frame["bridge"], frame["nativeChannel"]),
                                 ("undefined", "undefined", "undefined"))
                self.assertFalse(frame["handlerSeen"], "the native handler is visible to the frame")
                self.assertEqual(frame["fetch"]["state"], "failed", frame["fetch"])

        self.assertEqual(report["control"], [["err", acl("plugin:app|version")]])
        self.assertEqual(report["same"], [])
        self.assertEqual(report["other"], [])
        self.assert_still_running()

    def test_refused_calls_carry_the_exact_command_string(self):
        commands = [
            "plugin:app|version",        # granted, but only to local pages
            "plugin:window|set_title",   # not granted at all
            "plugin:opener|open_url",
            "plugin:nope|x",             # no such plugin
            "plugin:opener",             # no "|"
            "do_something",              # an application command
            "",
            "plugin:a b|c/d?e=f#g%20h ü\u2603",  # survives percent-encoding both ways
        ]
        report = self.run_scenario(scenario(on_page("/app", """
  const commands = %s;
  const results = {};
  for (const cmd of commands) results[cmd] = await kvE2E.settle(window.__KV__.call(cmd, {}));
  const printed = window.print();
  results.print = Object.assign({promise: printed instanceof Promise},
                                await kvE2E.settle(printed));
  standinReport({kind: 'refused', results: results});
""" % json.dumps(commands))), "refused")

        results = report["results"]
        for command in commands:
            with self.subTest(command=command):
                self.assertEqual(results[command],
                                 {"state": "rejected", "error": acl(command), "type": "string"})
        with self.subTest("window.print"):
            self.assertEqual(results["print"], {"promise": True, "state": "rejected",
                                                "error": acl("plugin:webview|print"),
                                                "type": "string"})
        self.assert_still_running()

    def test_ipc_scheme_methods_and_malformed_posts(self):
        report = self.run_scenario(scenario(on_page("/app", """
  const cmd = 'plugin:app|version';
  const key = kvE2E.realKey();
  const results = {
    get: await kvE2E.rawCall(cmd, {method: 'GET'}),
    options: await kvE2E.rawCall(cmd, {method: 'OPTIONS'}),
    noKey: await kvE2E.rawCall(cmd, {headers: kvE2E.ids(), body: '{}',
                                     contentType: 'application/json'}),
    noCallback: await kvE2E.rawCall(cmd, {key: key, headers: {'KV-Error': '12'}, body: '{}',
                                          contentType: 'application/json'}),
    badError: await kvE2E.rawCall(cmd, {key: key, headers: {'KV-Callback': '11', 'KV-Error': '12x'},
                                        body: '{}', contentType: 'application/json'}),
    wellFormed: await kvE2E.rawCall(cmd, {key: key, headers: kvE2E.ids(), body: '{}',
                                          contentType: 'application/json'}),
  };
  standinReport({kind: 'methods', results: results});
""")), "methods")

        results = report["results"]
        get = results["get"]
        self.assertEqual(get["state"], "fulfilled", get)
        self.assertEqual((get["value"]["status"], get["value"]["body"]),
                         (405, "only POST and OPTIONS are allowed"))
        options = results["options"]
        self.assertEqual(options["state"], "fulfilled", options)
        self.assertEqual((options["value"]["status"], options["value"]["body"]), (200, ""))
        # Access-Control-Allow-Headers is not readable here: CORS hides it from
        # the page, and WebKit sends no preflight of its own to this scheme.
        # The native side's unit tests check its value.

        for case, header in [("noKey", "KV-Invoke-Key"), ("noCallback", "KV-Callback"),
                             ("badError", "KV-Error")]:
            with self.subTest(case=case):
                answer = results[case]
                self.assertEqual(answer["state"], "fulfilled", answer)
                self.assertEqual(answer["value"]["mark"], "error")
                self.assertIn(header, answer["value"]["body"])
        # The same request with every header in place reaches the call gate.
        self.assertEqual(results["wellFormed"]["value"]["mark"], "error")
        self.assertEqual(results["wellFormed"]["value"]["body"], f'"{acl("plugin:app|version")}"')
        self.assertTrue(results["wellFormed"]["value"]["contentType"].startswith("application/json"))

    def test_forged_keys_get_no_answer_and_file_bodies_leave_the_program_running(self):
        # WebKit has crashed the UI process when a page posted a Blob, or a
        # FormData with a File, to a custom scheme whose body the shell read.
        report = self.run_scenario(scenario(on_page("/app", """
  const cmd = 'plugin:app|version';
  const key = kvE2E.realKey();
  const forged = kvE2E.forge(key);
  const blob = () => new Blob([new Uint8Array([1, 2, 3])]);
  const form = () => { const f = new FormData(); f.append('file', new File(['x'], 'a.txt')); return f; };
  const channelForged = kvE2E.callbackPair();
  const channelReal = kvE2E.callbackPair();
  window.__KV_NATIVE__.postMessage(kvE2E.channelRecord(cmd, channelForged, forged));
  window.__KV_NATIVE__.postMessage(kvE2E.channelRecord(cmd, channelReal, key));
  const pending = {
    jsonForged: kvE2E.rawCall(cmd, {key: forged, headers: kvE2E.ids(), body: '{}',
                                    contentType: 'application/json'}),
    blobForged: kvE2E.rawCall(cmd, {key: forged, headers: kvE2E.ids(), body: blob(),
                                    contentType: 'application/octet-stream'}),
    blobReal: kvE2E.rawCall(cmd, {key: key, headers: kvE2E.ids(), body: blob(),
                                  contentType: 'application/octet-stream'}),
    formForged: kvE2E.rawCall(cmd, {key: forged, headers: kvE2E.ids(), body: form()}),
    formReal: kvE2E.rawCall(cmd, {key: key, headers: kvE2E.ids(), body: form()}),
  };
  const results = {};
  for (const name of Object.keys(pending)) results[name] = await pending[name];
  results.channelForged = channelForged.ran;
  results.channelReal = channelReal.ran;
  results.later = await kvE2E.settle(window.__KV__.call(cmd));
  standinReport({kind: 'forged', key: key, forged: forged, results: results});
""")), "forged")

        key, results = report["key"], report["results"]
        self.assertRegex(key, r"^.{20}$")
        self.assertNotEqual(report["forged"], key)
        # Finished at once, with nothing in them: no answer, and nothing held.
        for case in ["jsonForged", "blobForged", "formForged"]:
            with self.subTest(case=case):
                answer = results[case]
                self.assertEqual(answer["state"], "fulfilled", answer)
                self.assertEqual((answer["value"]["status"], answer["value"]["mark"],
                                  answer["value"]["body"]), (403, "dropped", ""))
        for case in ["blobReal", "formReal"]:
            with self.subTest(case=case):
                answer = results[case]
                self.assertEqual(answer["state"], "fulfilled", answer)
                self.assertEqual((answer["value"]["mark"], answer["value"]["body"]),
                                 ("error", f'"{acl("plugin:app|version")}"'))
        self.assertEqual(results["channelForged"], [])
        self.assertEqual(results["channelReal"], [["err", acl("plugin:app|version")]])
        self.assertEqual(results["later"]["error"], acl("plugin:app|version"))

        self.assert_still_running()
        _, err = self.program.output()
        self.assertNotIn(key, err, "the expected key was shown on standard error")

    def test_byte_payloads_choose_their_content_type(self):
        # What the native side makes of the bytes is checked from a local page
        # (test_local_bridge): here every call is refused before its body is read.
        report = self.run_scenario(scenario(on_page("/app", """
  const payloads = {
    uint8array: new Uint8Array([0, 1, 255]),
    arraybuffer: new Uint8Array([7, 8]).buffer,
    array: [1, 2, 3],
    objectWithBytes: {bytes: new Uint8Array([0, 1, 255])},
    map: new Map([['a', 1]]),
  };
  const results = {};
  for (const [name, payload] of Object.entries(payloads)) {
    const sent = kvE2E.callWithHeaders('plugin:app|version', payload);
    results[name] = {contentType: sent.headers['content-type'],
                     outcome: await kvE2E.settle(sent.promise)};
  }
  standinReport({kind: 'bytes', results: results});
""")), "bytes")

        expected = {"uint8array": "application/octet-stream",
                    "arraybuffer": "application/octet-stream",
                    "array": "application/octet-stream",
                    "objectWithBytes": "application/json",
                    "map": "application/json"}
        for name, content_type in expected.items():
            with self.subTest(payload=name):
                result = report["results"][name]
                self.assertEqual(result["contentType"], content_type)
                self.assertEqual(result["outcome"]["error"], acl("plugin:app|version"))

    def test_blocked_scheme_falls_back_to_the_message_channel_for_good(self):
        commands = ["plugin:app|version", "plugin:window|set_title", "plugin:event|listen"]
        report = self.run_scenario(go_to("bridge_csp") + scenario("""
if (location.pathname === '/test/bridge_csp') {
  const messages = [];
  const violations = [];
  // The channel's text passes through a DOM event of the top document.
  document.addEventListener('kv-native-message', (e) => {
    const record = JSON.parse(e.detail);
    messages.push({cmd: record.cmd, blocked: record.options.firstTransportBlocked,
                   keyed: typeof record.invokeKey === 'string' && record.invokeKey.length === 20});
  }, true);
  document.addEventListener('securitypolicyviolation', (e) => {
    violations.push({uri: e.blockedURI, directive: e.violatedDirective});
  }, true);
""" + on_page("/test/bridge_csp", """
  const results = [];
  for (const cmd of %s) results.push(await kvE2E.settle(window.__KV__.call(cmd, {})));
  results.push(await kvE2E.settle(window.print()));
  await kvE2E.sleep(300);
  standinReport({kind: 'csp', results: results, messages: messages, violations: violations});
""" % json.dumps(commands)) + "}\n"), "csp")

        sent = commands + ["plugin:webview|print"]
        self.assertEqual([r.get("error") for r in report["results"]], [acl(c) for c in sent])
        self.assertEqual(report["messages"],
                         [{"cmd": c, "blocked": True, "keyed": True} for c in sent])
        # Only the first call tried the scheme; the later ones went straight to
        # the channel.
        tried = [v for v in report["violations"] if v["uri"].startswith("kvipc")]
        self.assertEqual(len(tried), 1, report["violations"])

    def test_press_in_a_deep_drag_region_is_swallowed_and_the_window_stays(self):
        self.start_wm()
        ready = self.run_scenario(go_to("bridge_drag"), "drag-ready")
        x, y, _, height = window_geometry(self.wid)
        # Chrome above the web view (none, or a menu bar) shifts page
        # coordinates down inside the X window.
        top = height - ready["viewport"]["h"]

        def press_and_drag(box):
            px = int((box["left"] + box["right"]) / 2)
            py = int((box["top"] + box["bottom"]) / 2) + top
            _run(["xdotool", "mousemove", "--window", str(self.wid), str(px), str(py)])
            _run(["xdotool", "mousedown", "1"])
            for step in range(1, 6):
                _run(["xdotool", "mousemove_relative", "--", "30", "20"])
                time.sleep(0.05)
            _run(["xdotool", "mouseup", "1"])
            time.sleep(0.5)

        mark = len(self.standin.reports())
        press_and_drag(ready["deep"])
        self.assertEqual(window_geometry(self.wid)[:2], (x, y), "the window moved")
        # The shallow region's child is no drag region: its press reaches the
        # page, and, coming after the deep press, shows that one was handled.
        press_and_drag(ready["shallow"])
        self.standin.wait_report(lambda r: r.get("kind") == "mousedown", after=mark,
                                 what="the press on the shallow region's child")
        time.sleep(0.3)
        pressed = [r["id"] for r in self.standin.reports()[mark:] if r.get("kind") == "mousedown"]
        self.assertEqual(pressed, ["shallow-child"])
        self.assertEqual(window_geometry(self.wid)[:2], (x, y), "the window moved")
        self.assert_still_running()


if __name__ == "__main__":
    unittest.main()

import { test, describe } from "node:test";
import assert from "node:assert/strict";
import { loadPage, headersOf, bodyOf, INVOKE_KEY } from "./harness.mjs";

// Values made in the page's realm, compared by their JSON shape.
const plain = (v) => JSON.parse(JSON.stringify(v));

function answer(body, contentType, mark) {
  const headers = { "Content-Type": contentType };
  if (mark !== undefined) headers["KV-Response"] = mark;
  return () => new Response(body, { headers });
}

describe("page-visible globals", () => {
  test("marker, bridge object, labels, path data and pattern are in place and read-only", () => {
    const page = loadPage();
    const w = page.window;
    assert.equal(w.__KV_SHELL__, true);
    for (const name of ["__KV_SHELL__", "__KV__", "__KV_NATIVE__", "__KV_LISTENERS__",
                        "__KV_DISPATCH__", "__KV_EVENTS__"]) {
      const d = Object.getOwnPropertyDescriptor(w, name);
      assert.ok(d, name);
      assert.equal(d.writable, false, name);
      assert.equal(d.configurable, false, name);
    }
    assert.throws(() => page.eval('"use strict"; window.__KV_SHELL__ = false;'), (e) => e.name === "TypeError");
    assert.deepEqual({ ...w.__KV__.labels }, { window: "main", webview: "main" });
    assert.ok(Object.isFrozen(w.__KV__.labels));
    assert.deepEqual({ ...w.__KV__.pluginData.path }, { sep: "/", delimiter: ":" });
    assert.equal(w.__KV__.pattern.pattern, "brownfield");
    assert.ok(Object.isFrozen(w.__KV__.pattern));
    assert.ok(Object.isFrozen(w.__KV_NATIVE__));
    for (const member of ["call", "route", "transport", "fileAddress"]) {
      assert.equal(typeof w.__KV__[member], "function", member);
    }
    assert.deepEqual(Object.keys(w.__KV__.callbacks).sort(), ["map", "register", "run", "unregister"]);
  });

  test("a bridge object that already exists is kept and extended", () => {
    const page = loadPage({
      before: (p) => p.eval("window.__KV__ = { mine: 1 };"),
    });
    assert.equal(page.window.__KV__.mine, 1);
    assert.equal(page.window.__KV__.pluginData.path.sep, "/");
    assert.equal(typeof page.window.__KV__.call, "function");
  });

  test("fileAddress percent-encodes the path, with kvasset as the default scheme", () => {
    const kv = loadPage().window.__KV__;
    assert.equal(kv.fileAddress("/home/a b/x#1?.png"),
                 "kvasset://localhost/%2Fhome%2Fa%20b%2Fx%231%3F.png");
    assert.equal(kv.fileAddress("c/d", "kvapp"), "kvapp://localhost/c%2Fd");
  });
});

describe("callback registry", () => {
  test("one-shot callbacks run once, kept ones stay; ids are distinct 32-bit numbers", () => {
    const { window: w, warnings } = loadPage();
    const cb = w.__KV__.callbacks;
    const seen = [];
    const once = cb.register((d) => seen.push(["once", d]), true);
    const kept = cb.register((d) => seen.push(["kept", d]), false);
    assert.notEqual(once, kept);
    for (const id of [once, kept]) assert.ok(Number.isInteger(id) && id >= 0 && id < 2 ** 32);
    cb.run(once, 1);
    cb.run(once, 2);
    cb.run(kept, 3);
    cb.run(String(kept), 4);
    assert.deepEqual(seen, [["once", 1], ["kept", 3], ["kept", 4]]);
    assert.equal(warnings.length, 1);
    assert.match(warnings[0], new RegExp(`\\b${once}\\b`));
    cb.unregister(kept);
    assert.equal(cb.map.size, 0);
  });

  test("ids stay distinct 32-bit numbers across many batches of random draws", () => {
    let draws = 0;
    const page = loadPage({ before: (p) => {
      const source = p.window.crypto;
      p.window.crypto = { getRandomValues: (a) => { draws++; return source.getRandomValues(a); } };
    } });
    const cb = page.window.__KV__.callbacks;
    const ids = new Set();
    for (let i = 0; i < 1000; i++) {
      const id = cb.register(() => {}, true);
      assert.ok(Number.isInteger(id) && id >= 0 && id < 2 ** 32);
      ids.add(id);
    }
    // Distinct also across refills: a used-up batch must not hand out its
    // spent slots again.
    assert.equal(ids.size, 1000);
    assert.ok(draws >= 2 && draws <= 10, `getRandomValues ran ${draws} times for 1000 ids`);
  });

  test("running an unknown id only warns, naming the id", () => {
    const { window: w, warnings } = loadPage();
    assert.equal(w.__KV__.callbacks.run(4242, { x: 1 }), undefined);
    assert.equal(warnings.length, 1);
    assert.match(warnings[0], /4242/);
  });
});

describe("first transport", () => {
  const bytes = (...b) => new Uint8Array(b);
  const cases = [
    { name: "Uint8Array", payload: () => bytes(1, 2, 3), type: "application/octet-stream", body: [1, 2, 3] },
    { name: "ArrayBuffer", payload: () => bytes(9, 8).buffer, type: "application/octet-stream", body: [9, 8] },
    { name: "view over part of a buffer", payload: () => new DataView(bytes(0, 1, 2, 3, 4).buffer, 1, 3),
      type: "application/octet-stream", body: [1, 2, 3] },
    { name: "array of bytes", payload: () => [0, 127, 255], type: "application/octet-stream", body: [0, 127, 255] },
    { name: "bytes inside an object", payload: () => ({ a: bytes(1, 2) }), type: "application/json", body: { a: [1, 2] } },
    { name: "ArrayBuffer inside an object", payload: () => ({ b: bytes(5).buffer }), type: "application/json", body: { b: [5] } },
    { name: "Map", payload: () => new Map([["k", 1], ["l", "m"]]), type: "application/json", body: { k: 1, l: "m" } },
    { name: "nested Map with bytes", payload: () => ({ m: new Map([["x", bytes(3)]]) }),
      type: "application/json", body: { m: { x: [3] } } },
    { name: "toIpcValue, also when it returns a Map",
      payload: () => ({ v: { toIpcValue: () => new Map([["q", { toIpcValue: () => 7 }]]) } }),
      type: "application/json", body: { v: { q: 7 } } },
    { name: "no payload", payload: () => undefined, type: "application/json", body: {} },
    { name: "plain string", payload: () => "hi", type: "application/json", body: "hi" },
  ];

  for (const c of cases) {
    test(`payload encoding: ${c.name}`, async () => {
      const page = loadPage();
      const done = page.window.__KV__.call("plugin:opener|open_url", c.payload(),
                                           { headers: { "X-Extra": "yes" } });
      await done;
      assert.equal(page.requests.length, 1);
      const [req] = page.requests;
      assert.equal(req.url, "kvipc://localhost/plugin%3Aopener%7Copen_url");
      assert.equal(req.init.method, "POST");
      const h = headersOf(req);
      assert.equal(h["content-type"], c.type);
      assert.equal(h["kv-invoke-key"], INVOKE_KEY);
      assert.equal(h["x-extra"], "yes");
      assert.match(h["kv-callback"], /^\d+$/);
      assert.match(h["kv-error"], /^\d+$/);
      assert.notEqual(h["kv-callback"], h["kv-error"]);
      assert.deepEqual(bodyOf(req), c.body);
    });
  }

  test("the channel-fetch command sends its id in a header and no body", async () => {
    const page = loadPage();
    await page.window.__KV__.call("plugin:__kv-channel|fetch", { id: 7 });
    const [req] = page.requests;
    assert.equal(headersOf(req)["kv-channel-id"], "7");
    assert.equal(req.init.body, undefined);
  });

  test("an array that is not all bytes is refused before anything is sent", async () => {
    const page = loadPage();
    await assert.rejects(page.window.__KV__.call("x", [1, 256]), (e) => e.name === "TypeError");
    await assert.rejects(page.window.__KV__.call("x", [1, "a"]), (e) => e.name === "TypeError");
    assert.equal(page.requests.length, 0);
    assert.equal(page.window.__KV__.callbacks.map.size, 0);
  });

  const answers = [
    { name: "ok with JSON", answer: answer('{"a":[1,2]}', "application/json", "ok"), resolves: { a: [1, 2] } },
    { name: "JSON type with a part after a comma", answer: answer("[3]", "application/json, text/x", "ok"), resolves: [3] },
    { name: "JSON type with a charset", answer: answer('"s"', "application/json; charset=utf-8", "ok"), resolves: "s" },
    { name: "ok with text", answer: answer("plain words", "text/plain", "ok"), resolves: "plain words" },
    { name: "ok with bytes", answer: answer(new Uint8Array([4, 5]), "application/octet-stream", "ok"),
      resolves: (v) => Object.prototype.toString.call(v) === "[object ArrayBuffer]" &&
                       Array.from(new Uint8Array(v)).join() === "4,5" },
    { name: "error with a JSON message", answer: answer('"Command x not allowed by ACL"', "application/json", "error"),
      rejects: "Command x not allowed by ACL" },
    { name: "error with text", answer: answer("missing Origin header", "text/plain", "error"),
      rejects: "missing Origin header" },
    { name: "no response mark counts as an error", answer: answer('"?"', "application/json", undefined), rejects: "?" },
    { name: "a JSON body that does not parse rejects", answer: answer("{", "application/json", "ok"),
      rejects: (e) => e.name === "SyntaxError" },
    { name: "a body that cannot be read rejects",
      answer: () => ({ headers: new Headers({ "Content-Type": "text/plain", "KV-Response": "ok" }),
                       text: () => Promise.reject(new TypeError("body lost")) }),
      rejects: (e) => String(e).includes("body lost") },
    { name: "headers that cannot be read reject rather than leave the call pending",
      answer: () => ({ headers: { get() { throw new TypeError("no headers"); } } }),
      rejects: (e) => String(e).includes("no headers") },
  ];

  for (const c of answers) {
    test(`answer: ${c.name}`, async () => {
      const page = loadPage();
      page.answer = c.answer;
      const p = page.window.__KV__.call("plugin:x|y", {});
      if ("resolves" in c) {
        const v = await p;
        if (typeof c.resolves === "function") assert.ok(c.resolves(v));
        else assert.deepEqual(plain(v), c.resolves);
      } else {
        await assert.rejects(p, (e) => (typeof c.rejects === "function" ? c.rejects(e) : e === c.rejects));
      }
      // Both of the call's callbacks are gone once it settled.
      assert.equal(page.window.__KV__.callbacks.map.size, 0);
      assert.deepEqual(page.warnings, []);
    });
  }
});

describe("second transport", () => {
  test("a failed request switches this page to the message channel for good", async () => {
    const page = loadPage();
    const kv = page.window.__KV__;
    page.answer = () => { throw new TypeError("Load failed"); };

    const first = kv.call("plugin:a|b", new Uint8Array([1, 2]), { headers: { "X-H": "v" } });
    await page.settle();
    assert.equal(page.requests.length, 1);
    assert.equal(page.posted.length, 1);
    const rec = JSON.parse(page.posted[0]);
    assert.deepEqual(Object.keys(rec).sort(), ["callback", "cmd", "error", "invokeKey", "options", "payload"]);
    assert.equal(rec.cmd, "plugin:a|b");
    assert.equal(rec.invokeKey, INVOKE_KEY);
    assert.deepEqual(rec.payload, [1, 2]);
    assert.deepEqual(rec.options, { headers: { "x-h": "v" }, firstTransportBlocked: true });
    assert.equal(page.warnings.length, 1);

    // The native side answers by running the registry in the page.
    kv.callbacks.run(rec.callback, { done: true });
    assert.deepEqual(await first, { done: true });

    const second = kv.call("plugin:a|c", { m: new Map([["k", new Uint8Array([7])]]) });
    await page.settle();
    assert.equal(page.requests.length, 1, "no second request on the scheme");
    assert.equal(page.posted.length, 2);
    const rec2 = JSON.parse(page.posted[1]);
    assert.deepEqual(rec2.payload, { m: { k: [7] } });
    assert.deepEqual(rec2.options, { firstTransportBlocked: true });
    kv.callbacks.run(rec2.error, "Command plugin:a|c not allowed by ACL");
    await assert.rejects(second, (e) => e === "Command plugin:a|c not allowed by ACL");

    assert.equal(page.warnings.length, 1, "the switch is announced once");
    assert.equal(kv.callbacks.map.size, 0);
  });

  test("a call the shell dropped runs neither callback and goes nowhere else", async () => {
    const page = loadPage();
    const kv = page.window.__KV__;
    page.answer = () => new Response(null, { status: 403, headers: { "KV-Response": "dropped" } });
    const outcome = [];
    kv.call("plugin:a|b", {}).then((v) => outcome.push(["ok", v]), (e) => outcome.push(["err", e]));
    kv.call("plugin:a|c", {}).then((v) => outcome.push(["ok", v]), (e) => outcome.push(["err", e]));
    await page.settle();
    assert.deepEqual(outcome, []);
    assert.equal(page.posted.length, 0, "nothing was sent over the message channel");
    assert.equal(page.warnings.length, 1, "one warning for the page");

    // The scheme stays in use: the next call is answered there.
    page.answer = answer('"v"', "application/json", "ok");
    assert.equal(await kv.call("plugin:a|d", {}), "v");
    assert.equal(page.requests.length, 3);
    assert.equal(page.posted.length, 0);
  });

  test("records carry the key ahead of the payload, the sender's address, and a size limit", async () => {
    const page = loadPage();
    const kv = page.window.__KV__;
    page.answer = () => { throw new TypeError("Load failed"); };
    kv.call("plugin:a|b", { big: false });
    await page.settle();
    assert.deepEqual(Object.keys(JSON.parse(page.posted[0])).slice(0, 2), ["cmd", "invokeKey"]);
    assert.equal(page.sent[0].url, "https://app.example/app/home");

    const big = kv.call("plugin:a|b", { text: "x".repeat(4 * 1024 * 1024) });
    await assert.rejects(big, (e) => e.name === "RangeError" && /larger than/.test(e.message));
    assert.equal(page.posted.length, 1, "nothing oversized was posted");
  });

  test("calls in flight when the scheme fails are all resent, with one warning", async () => {
    const page = loadPage();
    page.answer = () => Promise.reject(new TypeError("blocked by CSP"));
    const calls = [1, 2, 3].map((n) => page.window.__KV__.call("plugin:a|n", { n }));
    await page.settle();
    assert.equal(page.requests.length, 3);
    assert.deepEqual(page.posted.map((t) => JSON.parse(t).payload.n), [1, 2, 3]);
    assert.equal(page.warnings.length, 1);
    for (const t of page.posted) {
      const rec = JSON.parse(t);
      page.window.__KV__.callbacks.run(rec.callback, rec.payload.n * 10);
    }
    assert.deepEqual(await Promise.all(calls), [10, 20, 30]);
  });
});

describe("native message channel", () => {
  test("only strings from the page's object that hold the key reach the native handler", () => {
    const page = loadPage();
    const native = page.window.__KV_NATIVE__;
    const keyed = JSON.stringify({ cmd: "x", invokeKey: INVOKE_KEY });
    native.postMessage(keyed);
    // Without the key, or with another, a text stays in the page's process.
    native.postMessage('{"cmd":"x"}');
    native.postMessage(JSON.stringify({ cmd: "x", invokeKey: INVOKE_KEY.slice(0, -1) + "#" }));
    assert.throws(() => native.postMessage({ cmd: "x" }), (e) => e.name === "TypeError");
    assert.throws(() => native.postMessage(42), (e) => e.name === "TypeError");
    // Raised by hand: an object detail, or an event aimed at another target.
    page.eval('document.dispatchEvent(new CustomEvent("kv-native-message", { detail: { a: 1 } }));');
    const other = new EventTarget();
    other.dispatchEvent(new CustomEvent("kv-native-message", { detail: "elsewhere " + INVOKE_KEY }));
    assert.deepEqual(page.posted, [keyed]);
  });

  test("the page world cannot reach the native handler, and cannot replace the channel", () => {
    const page = loadPage();
    assert.equal(page.eval("typeof window.webkit"), "undefined");
    page.eval("try { window.__KV_NATIVE__.postMessage = () => {}; } catch (e) {}");
    page.window.__KV_NATIVE__.postMessage("still " + INVOKE_KEY);
    assert.deepEqual(page.posted, ["still " + INVOKE_KEY]);
  });
});

describe("call queue", () => {
  test("calls wait for the routing function, checked every 50 ms, then go in order", async () => {
    const page = loadPage();
    const kv = page.window.__KV__;
    const route = kv.route;
    delete kv.route;
    const done = [kv.call("plugin:q|1"), kv.call("plugin:q|2")];
    assert.deepEqual(page.tick(), [50]);
    assert.equal(page.requests.length, 0);
    kv.route = route;
    const third = kv.call("plugin:q|3"); // must not overtake the waiting ones
    assert.deepEqual(page.tick(), [50]);
    assert.deepEqual(page.tick(), []);
    await Promise.all([...done, third]);
    assert.deepEqual(page.requests.map((r) => decodeURIComponent(r.url.slice(18))),
                     ["plugin:q|1", "plugin:q|2", "plugin:q|3"]);
  });

  test("a routing function that throws rejects the call", async () => {
    const page = loadPage();
    page.window.__KV__.transport = () => { throw new Error("no way"); };
    await assert.rejects(page.window.__KV__.call("x"), /no way/);
    assert.equal(page.window.__KV__.callbacks.map.size, 0);
  });
});

describe("event dispatch", () => {
  test("listeners named by id get the record with their id; unknown ids are skipped", () => {
    const page = loadPage();
    const w = page.window;
    const got = [];
    const listen = (event, tag) => {
      const id = w.__KV__.callbacks.register((rec) => got.push([tag, { ...rec }]), false);
      (w.__KV_LISTENERS__[event] ??= {})[id] = { handlerId: id };
      return id;
    };
    const a = listen("kv://resize", "a");
    const b = listen("kv://resize", "b");
    const c = listen("kv://focus", "c");
    w.__KV_DISPATCH__({ event: "kv://resize", payload: { width: 3 }, ids: [b, 999, a, c] });
    w.__KV_DISPATCH__({ event: "kv://nobody", payload: 1, ids: [a] });
    assert.deepEqual(got, [
      ["b", { event: "kv://resize", payload: { width: 3 }, id: b }],
      ["a", { event: "kv://resize", payload: { width: 3 }, id: a }],
    ]);
    assert.deepEqual(page.warnings, []);
    assert.deepEqual(page.errors, []);
  });

  test("a throwing listener is reported and the others still run", () => {
    const page = loadPage();
    const w = page.window;
    const ran = [];
    const bad = w.__KV__.callbacks.register(() => { throw new Error("boom"); }, false);
    const good = w.__KV__.callbacks.register(() => ran.push("good"), false);
    w.__KV_LISTENERS__["kv://move"] = { [bad]: { handlerId: bad }, [good]: { handlerId: good } };
    w.__KV_DISPATCH__({ event: "kv://move", payload: null, ids: [bad, good] });
    assert.deepEqual(ran, ["good"]);
    assert.equal(page.errors.length, 1);
    assert.match(String(page.errors[0][0]), /boom/);
  });

  test("unregisterListener drops the listener and its callback", () => {
    const page = loadPage();
    const w = page.window;
    const ran = [];
    const id = w.__KV__.callbacks.register(() => ran.push(1), false);
    w.__KV_LISTENERS__["kv://blur"] = { [id]: { handlerId: id } };
    w.__KV_EVENTS__.unregisterListener("kv://blur", id);
    w.__KV_EVENTS__.unregisterListener("kv://blur", 12345); // unknown: nothing happens
    w.__KV_EVENTS__.unregisterListener("kv://never", id);
    assert.deepEqual(Object.keys(w.__KV_LISTENERS__["kv://blur"]), []);
    assert.equal(w.__KV__.callbacks.map.has(id), false);
    w.__KV_DISPATCH__({ event: "kv://blur", payload: null, ids: [id] });
    assert.deepEqual(ran, []);
  });
});

test("window.print calls the print command and returns its promise", async () => {
  const page = loadPage();
  page.answer = answer('"Command plugin:webview|print not allowed by ACL"', "application/json", "error");
  await assert.rejects(page.window.print(), (e) => e === "Command plugin:webview|print not allowed by ACL");
  assert.equal(page.requests[0].url, "kvipc://localhost/plugin%3Awebview%7Cprint");
  assert.deepEqual(bodyOf(page.requests[0]), {});
});

import { test } from "node:test";
import assert from "node:assert/strict";
import { loadPage, el, FakeSVGElement } from "./harness.mjs";

// A page whose bridge call is recorded and refused, as the service's pages
// are: the script must swallow the rejection (an unhandled one fails the run).
function pageWithSpy() {
  const page = loadPage();
  const calls = [];
  page.window.__KV__.call = (cmd, payload) => {
    calls.push([cmd, JSON.parse(JSON.stringify(payload))]);
    return Promise.reject("Command plugin:opener|open_url not allowed by ACL");
  };
  return { page, calls };
}

const blank = (href) => el("a", { href, target: "_blank" });

// Each case builds a tree and returns the node that is clicked.
const cases = [
  { name: "_blank link to https", click: () => blank("https://example.com/a?b=1#c"),
    opens: "https://example.com/a?b=1#c" },
  { name: "_blank link to http, normalised", click: () => blank("HTTP://Example.COM"),
    opens: "http://example.com/" },
  { name: "_blank mailto", click: () => blank("mailto:someone@example.com"), opens: "mailto:someone@example.com" },
  { name: "_blank tel", click: () => blank("tel:+4912345"), opens: "tel:+4912345" },
  { name: "same-window link", click: () => el("a", { href: "https://example.com/" }), opens: null },
  { name: "same-window link with Shift", click: () => el("a", { href: "https://example.com/" }),
    init: { shiftKey: true }, opens: "https://example.com/" },
  { name: "same-window link with Ctrl", click: () => el("a", { href: "https://example.com/" }),
    init: { ctrlKey: true }, opens: "https://example.com/" },
  { name: "_BLANK in upper case", click: () => el("a", { href: "https://example.com/", target: "_Blank" }), opens: null },
  { name: "_BLANK in upper case with Shift", click: () => el("a", { href: "https://example.com/", target: "_BLANK" }),
    init: { shiftKey: true }, opens: "https://example.com/" },
  { name: "target of another window", click: () => el("a", { href: "https://example.com/", target: "other" }), opens: null },
  { name: "Meta held", click: () => blank("https://example.com/"), init: { metaKey: true }, opens: null },
  { name: "Alt held", click: () => blank("https://example.com/"), init: { altKey: true }, opens: null },
  { name: "middle button", click: () => blank("https://example.com/"), init: { button: 1 }, opens: null },
  { name: "already prevented by the page", click: () => blank("https://example.com/"),
    init: { defaultPrevented: true }, opens: null },
  { name: "javascript: address", click: () => blank("javascript:alert(1)"), opens: null },
  { name: "file: address", click: () => blank("file:///etc/passwd"), opens: null },
  { name: "other protocol", click: () => blank("ftp://example.com/"), opens: null },
  { name: "href that does not parse", click: () => blank("https://exa mple.com/"), opens: null },
  { name: "anchor without href", click: () => el("a", { target: "_blank" }), opens: null },
  { name: "no anchor at all", click: () => el("div", {}), opens: null },
  { name: "element nested in an anchor", click: () => {
      const inner = el("span", {});
      el("div", {}, blank("https://example.com/n").append(el("b", {}, inner)));
      return inner;
    }, opens: "https://example.com/n" },
  { name: "element in a shadow root inside an anchor", click: () => {
      const inner = el("span", {});
      const host = el("x-card", {});
      host.attachShadow().append(el("div", {}, inner));
      blank("https://example.com/s").append(host);
      return inner;
    }, opens: "https://example.com/s" },
  { name: "only the nearest anchor counts", click: () => {
      const inner = el("a", { href: "https://example.com/inner" });
      blank("https://example.com/outer").append(inner);
      return inner;
    }, opens: null },
  { name: "SVG link, resolved against the document", click: () => {
      const inner = el("span", {});
      new FakeSVGElement("a", { href: "/docs", target: "_blank" }).append(inner);
      return inner;
    }, opens: "https://app.example/docs" },
];

for (const c of cases) {
  test(`link click: ${c.name}`, async () => {
    const { page, calls } = pageWithSpy();
    const event = page.fire("click", c.click(), c.init);
    await page.settle();
    if (c.opens === null) {
      assert.deepEqual(calls, []);
      assert.equal(event.defaultPrevented, c.init?.defaultPrevented ?? false);
    } else {
      assert.deepEqual(calls, [["plugin:opener|open_url", { url: c.opens }]]);
      assert.equal(event.defaultPrevented, true);
    }
  });
}

test("link click: a click whose propagation the page stopped never reaches the script", async () => {
  const { page, calls } = pageWithSpy();
  // The page's own window listener in the capture phase stops the event.
  page.window.addEventListener("click", (e) => e.stopPropagation(), true);
  const event = page.fire("click", blank("https://example.com/"));
  await page.settle();
  assert.deepEqual(calls, []);
  assert.equal(event.defaultPrevented, false);
});

test("link click: through the real bridge, a refused call is silent", async () => {
  const page = loadPage();
  page.answer = () => new Response('"Command plugin:opener|open_url not allowed by ACL"', {
    headers: { "Content-Type": "application/json", "KV-Response": "error" },
  });
  const event = page.fire("click", blank("https://example.com/x"));
  await page.settle();
  assert.equal(event.defaultPrevented, true);
  assert.equal(page.requests.length, 1);
  assert.equal(page.requests[0].url, "kvipc://localhost/plugin%3Aopener%7Copen_url");
  assert.equal(page.requests[0].init.body, '{"url":"https://example.com/x"}');
  assert.deepEqual(page.warnings, []);
  assert.equal(page.window.__KV__.callbacks.map.size, 0);
});

import { test } from "node:test";
import assert from "node:assert/strict";
import { loadPage, el, FakeSVGElement } from "./harness.mjs";

const ATTR = "data-kv-drag-region";

function pageWithSpy(platform) {
  const page = loadPage({ platform });
  const calls = [];
  page.window.__KV__.call = (cmd) => {
    calls.push(cmd);
    return Promise.reject("Command " + cmd + " not allowed by ACL");
  };
  // The page's own earliest listener (on the window, capture phase, added
  // after the page scripts) records whether the press reached the page.
  const reached = [];
  page.window.addEventListener("mousedown", () => reached.push(true), true);
  return { page, calls, reached };
}

// Each case returns the node that is pressed; `drags` says whether the press
// is inside a drag region.
const cases = [
  { name: "the region element itself, empty value", press: () => el("div", { [ATTR]: "" }), drags: true },
  { name: "the region element itself, \"true\"", press: () => el("div", { [ATTR]: "true" }), drags: true },
  { name: "a child of an empty-valued region", press: () => {
      const child = el("span", {});
      el("div", { [ATTR]: "" }, child);
      return child;
    }, drags: false },
  { name: "a child of a \"deep\" region", press: () => {
      const child = el("span", {});
      el("header", { [ATTR]: "deep" }, el("div", {}, child));
      return child;
    }, drags: true },
  { name: "\"false\" inside a \"deep\" region", press: () => {
      const child = el("span", {});
      el("header", { [ATTR]: "deep" }, el("div", { [ATTR]: "false" }, child));
      return child;
    }, drags: false },
  { name: "no region anywhere", press: () => el("div", {}, el("p", {})), drags: false },
  ...["button", "a", "input", "select", "textarea", "label", "summary"].map((tag) => ({
    name: `a ${tag} inside a "deep" region`, press: () => {
      const inner = el("span", {});
      el("header", { [ATTR]: "deep" }, el(tag, {}, inner));
      return inner;
    }, drags: false })),
  ...[
    [{ contenteditable: "" }, false], [{ contenteditable: "true" }, false], [{ contenteditable: "false" }, true],
    [{ tabindex: "0" }, false], [{ tabindex: "-1" }, true],
    [{ role: "button" }, false], [{ role: "switch" }, false], [{ role: "option" }, false],
    [{ role: "presentation" }, true],
  ].map(([attrs, drags]) => ({
    name: `an element with ${JSON.stringify(attrs)} inside a "deep" region`, press: () => {
      const inner = el("span", {});
      el("header", { [ATTR]: "deep" }, el("div", attrs, inner));
      return inner;
    }, drags })),
  { name: "a clickable element that is itself a region", press: () => el("button", { [ATTR]: "" }), drags: true },
  { name: "SVG inside a \"deep\" region is passed over", press: () => {
      const svg = new FakeSVGElement("svg");
      el("header", { [ATTR]: "deep" }, svg);
      return svg;
    }, drags: true },
  { name: "across a shadow root into a \"deep\" host", press: () => {
      const inner = el("span", {});
      const host = el("x-titlebar", { [ATTR]: "deep" });
      host.attachShadow().append(el("div", {}, inner));
      return inner;
    }, drags: true },
  { name: "an empty-valued region inside a shadow root, pressed on itself", press: () => {
      const region = el("div", { [ATTR]: "" });
      el("x-titlebar", {}).attachShadow().append(region);
      return region;
    }, drags: true },
];

for (const c of cases) {
  test(`drag region: ${c.name}`, async () => {
    const { page, calls, reached } = pageWithSpy();
    const event = page.fire("mousedown", c.press());
    await page.settle();
    if (c.drags) {
      assert.deepEqual(calls, ["plugin:window|start_dragging"]);
      assert.equal(event.defaultPrevented, true);
      assert.deepEqual(reached, [], "the press is swallowed");
    } else {
      assert.deepEqual(calls, []);
      assert.equal(event.defaultPrevented, false);
      assert.deepEqual(reached, [true]);
    }
  });
}

test("drag region: which presses count", async () => {
  const presses = [
    [{ detail: 1 }, ["plugin:window|start_dragging"]],
    [{ detail: 2 }, ["plugin:window|internal_toggle_maximize"]],
    [{ detail: 3 }, []],
    [{ detail: 0 }, []],
    [{ button: 1 }, []],
    [{ button: 2 }, []],
  ];
  for (const [init, expected] of presses) {
    const { page, calls } = pageWithSpy();
    page.fire("mousedown", el("div", { [ATTR]: "" }), init);
    await page.settle();
    assert.deepEqual(calls, expected, JSON.stringify(init));
  }
});

test("drag region: on macOS a double press zooms on a release at the same place", async () => {
  const { page, calls } = pageWithSpy("MacIntel");
  const region = el("div", { [ATTR]: "deep" });
  const down = page.fire("mousedown", region, { detail: 2, clientX: 5, clientY: 6 });
  assert.equal(down.defaultPrevented, false);
  page.fire("mouseup", region, { detail: 2, clientX: 5, clientY: 6 });
  // Moved between press and release, or released outside a region: no zoom.
  page.fire("mousedown", region, { detail: 2, clientX: 5, clientY: 6 });
  page.fire("mouseup", region, { detail: 2, clientX: 7, clientY: 6 });
  page.fire("mousedown", region, { detail: 2, clientX: 5, clientY: 6 });
  page.fire("mouseup", el("p", {}), { detail: 2, clientX: 5, clientY: 6 });
  // A release without a remembered press does nothing either.
  page.fire("mouseup", region, { detail: 2, clientX: 5, clientY: 6 });
  page.fire("mousedown", region, { detail: 1 });
  await page.settle();
  assert.deepEqual(calls, ["plugin:window|internal_toggle_maximize", "plugin:window|start_dragging"]);
});

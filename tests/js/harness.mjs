// A small stand-in for a WebKit page: loads the page scripts, in the order the
// web view injects them, into a fresh VM context with a fake window, document,
// fetch, timers and a second context playing the isolated script world.
import { readFileSync } from "node:fs";
import vm from "node:vm";
import { webcrypto } from "node:crypto";

const SCRIPTS = new URL("../../shell/bridge/scripts/", import.meta.url);
// Scripts that a plugin adds live with the plugin.
const PLUGIN_SCRIPTS = { "link_click.js": new URL("../../plugins/opener/", import.meta.url) };

export const PAGE_SCRIPTS = [
  "native_channel.js",
  "bridge_marker.js",
  "bridge_transport.js",
  "bridge_labels.js",
  "bridge_core.js",
  "link_click.js",
  "path_data.js",
  "event_record.js",
  "drag_region.js",
  "print.js",
];

export const INVOKE_KEY = "Kv0.invoke/KEY+test=";

// Node 18 (Debian 12's nodejs) has Event but no global CustomEvent, which
// Node 19 added; the pages and the tests both need one.
if (typeof globalThis.CustomEvent === "undefined") {
  globalThis.CustomEvent = class CustomEvent extends Event {
    #detail;
    constructor(type, init = {}) {
      super(type, init);
      this.#detail = init.detail ?? null;
    }
    get detail() {
      return this.#detail;
    }
  };
}

function scriptSource(name) {
  const tokens = {
    __KV_INVOKE_KEY__: JSON.stringify(INVOKE_KEY),
    __KV_WINDOW_LABEL__: JSON.stringify("main"),
    __KV_WEBVIEW_LABEL__: JSON.stringify("main"),
    __KV_PATTERN__: JSON.stringify("brownfield"),
    __KV_FREEZE_PROTOTYPE__: "",
    __KV_MAX_CHANNEL_RECORD__: String(4 * 1024 * 1024),
  };
  let text = readFileSync(new URL(name, PLUGIN_SCRIPTS[name] ?? SCRIPTS), "utf8");
  for (const [token, value] of Object.entries(tokens)) {
    text = text.split(token).join(value);
  }
  return text;
}

// --- a minimal DOM for the click and press scripts ---------------------------

export class FakeHTMLElement {
  constructor(localName, attributes = {}) {
    this.localName = localName;
    this.nodeName = localName.toUpperCase();
    this.attributes = new Map(Object.entries(attributes));
    this.parentNode = null;
    this.href = "";
    this.target = attributes.target ?? "";
    if (localName === "a" && attributes.href !== undefined) {
      this.href = attributes.href;
    }
  }
  getAttribute(name) {
    return this.attributes.has(name) ? String(this.attributes.get(name)) : null;
  }
  append(...children) {
    for (const child of children) child.parentNode = this;
    return this;
  }
  attachShadow() {
    const root = { nodeName: "#document-fragment", host: this, parentNode: null };
    root.append = (...children) => {
      for (const child of children) child.parentNode = root;
      return root;
    };
    return root;
  }
}

// An SVG element: not an HTML element, with animated-string href and target.
export class FakeSVGElement {
  constructor(localName, attributes = {}) {
    this.localName = localName;
    this.nodeName = localName;
    this.parentNode = null;
    this.href = { baseVal: attributes.href ?? "", animVal: attributes.href ?? "" };
    this.target = { baseVal: attributes.target ?? "", animVal: attributes.target ?? "" };
  }
  getAttribute() {
    return null;
  }
  append(...children) {
    for (const child of children) child.parentNode = this;
    return this;
  }
}

export function el(tag, attributes, ...children) {
  return new FakeHTMLElement(tag, attributes).append(...children);
}

// --- the page ----------------------------------------------------------------

export function loadPage({ platform = "Linux x86_64", before, scripts = PAGE_SCRIPTS } = {}) {
  const document = new EventTarget();
  document.nodeName = "#document";
  document.parentNode = null;
  document.baseURI = "https://app.example/app/home";

  const warnings = [];
  const errors = [];
  const requests = [];
  const posted = [];
  const sent = [];
  const timers = [];
  const windowListeners = [];

  const page = {
    document,
    warnings,
    errors,
    requests,
    posted,
    sent,
    timers,
    // What the IPC scheme answers; replace per test.
    answer: () => new Response("null", {
      headers: { "Content-Type": "application/json", "KV-Response": "ok" },
    }),
  };

  const sandbox = {
    document,
    EventTarget,
    Event,
    CustomEvent,
    Headers,
    Response,
    URL,
    crypto: webcrypto,
    navigator: { platform },
    HTMLElement: FakeHTMLElement,
    console: {
      warn: (...args) => warnings.push(args.join(" ")),
      error: (...args) => errors.push(args),
      log: () => {},
    },
    reportError: (err) => errors.push([err]),
    setTimeout: (fn, delay) => {
      timers.push({ fn, delay });
      return timers.length;
    },
    fetch: async (url, init) => {
      requests.push({ url, init });
      return page.answer(url, init);
    },
    addEventListener: (type, fn, capture) => {
      windowListeners.push({ type, fn, capture: capture === true || capture?.capture === true });
    },
  };
  const context = vm.createContext(sandbox);
  const window = vm.runInContext("globalThis.window = globalThis; globalThis", context);
  page.window = window;
  page.eval = (code) => vm.runInContext(code, context);

  // The isolated world shares the document but has its own globals and is the
  // only place where the native handler is visible.
  // What reaches the handler is {url, text}; `posted` keeps the texts alone.
  const world = vm.createContext({
    document,
    location: { href: document.baseURI },
    webkit: { messageHandlers: { kvipc: { postMessage: (message) => {
      sent.push(message);
      posted.push(message.text);
    } } } },
  });
  vm.runInContext("globalThis.window = globalThis;", world);
  page.world = world;

  if (before) before(page);
  vm.runInContext(scriptSource("native_channel_world.js"), world, { filename: "native_channel_world.js" });
  for (const name of scripts) {
    vm.runInContext(scriptSource(name), context, { filename: name });
  }

  // Runs the timers that are due now (all of them: the clock is ours).
  page.tick = () => {
    const due = timers.splice(0, timers.length);
    for (const t of due) t.fn();
    return due.map((t) => t.delay);
  };

  // Delivers an event to the window's listeners the way a browser would reach
  // them: capture-phase listeners first, then bubbling ones, each skipped
  // once the propagation has been stopped. Returns the event.
  page.fire = (type, target, init = {}) => {
    const path = [];
    for (let node = target; node; node = node.parentNode ?? node.host) path.push(node);
    path.push(document, window);
    const event = {
      type,
      button: 0,
      detail: 1,
      metaKey: false,
      altKey: false,
      ctrlKey: false,
      shiftKey: false,
      clientX: 10,
      clientY: 20,
      ...init,
      defaultPrevented: init.defaultPrevented ?? false,
      stopped: false,
      target,
      composedPath: () => path.slice(),
      preventDefault() { this.defaultPrevented = true; },
      stopPropagation() { this.stopped = true; },
      stopImmediatePropagation() { this.stopped = true; },
    };
    for (const capture of [true, false]) {
      for (const l of windowListeners) {
        if (l.type === type && l.capture === capture && !event.stopped) l.fn.call(window, event);
      }
    }
    return event;
  };

  // Settles every pending promise reaction and macrotask-free I/O of the fakes.
  page.settle = async () => {
    for (let i = 0; i < 20; i++) await new Promise((r) => setImmediate(r));
  };

  return page;
}

// The headers of a recorded request as a plain record of lower-case names.
export function headersOf(request) {
  return Object.fromEntries(new Headers(request.init.headers));
}

// The body of a recorded request: text for JSON, a list of numbers for bytes.
export function bodyOf(request) {
  const body = request.init.body;
  return typeof body === "string" ? JSON.parse(body) : Array.from(body);
}

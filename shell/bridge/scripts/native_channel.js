// Page world: the native message channel object. WebKit's own message
// handlers are visible to every frame, iframes of other origins included, so
// the handler lives in an isolated script world instead. This object only
// raises a DOM event on the top document; the isolated world's script picks
// the text up and hands it to the native handler.
(function () {
  "use strict";
  var doc = document;
  var dispatch = EventTarget.prototype.dispatchEvent;
  var Custom = CustomEvent;

  function postMessage(text) {
    if (typeof text !== "string") {
      throw new TypeError("__KV_NATIVE__.postMessage expects a string");
    }
    dispatch.call(doc, new Custom("kv-native-message", { detail: text }));
  }

  Object.defineProperty(window, "__KV_NATIVE__", {
    value: Object.freeze({ postMessage: postMessage }),
    writable: false,
    configurable: false,
    enumerable: false
  });
})();

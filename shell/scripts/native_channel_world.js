// Isolated world "kv-bridge", top document only: forwards the texts that the
// page's native message channel object raises to the native handler. Only a
// string detail is passed on (an object detail does not cross worlds anyway),
// and the handler is taken once, here, before any page script has run.
(function () {
  "use strict";
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers.kvipc;
  if (!channel || typeof channel.postMessage !== "function") {
    return;
  }
  var post = Function.prototype.call.bind(channel.postMessage, channel);
  var doc = document;

  doc.addEventListener("kv-native-message", function (event) {
    if (event.target !== doc) {
      return;
    }
    var detail = event.detail;
    if (typeof detail !== "string") {
      return;
    }
    post(detail);
  }, true);
})();

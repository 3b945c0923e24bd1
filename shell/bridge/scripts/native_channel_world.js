// Isolated world "kv-bridge", top document only: forwards the texts that the
// page's native message channel object raises to the native handler. Only a
// string detail that holds the invoke key is passed on (an object detail
// does not cross worlds anyway), and the handler is taken once, here, before
// any page script has run.
// Each text goes with the address of this document, read in this world,
// where the page cannot change what `location` says: the native side judges
// the record by the document that sent it, not by the web view's address,
// which already names the next page while a navigation is under way.
(function () {
  "use strict";
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers.kvipc;
  if (!channel || typeof channel.postMessage !== "function") {
    return;
  }
  var post = Function.prototype.call.bind(channel.postMessage, channel);
  var doc = document;
  var loc = window.location;
  var maxLength = __KV_MAX_CHANNEL_RECORD__;
  var key = __KV_INVOKE_KEY__;

  doc.addEventListener("kv-native-message", function (event) {
    if (event.target !== doc) {
      return;
    }
    var detail = event.detail;
    // A text that does not hold the invoke key anywhere cannot pass the
    // shell's check of it; such texts stay in this process, so that a page
    // sending any number of them costs the program itself nothing.
    if (typeof detail !== "string" || detail.length > maxLength || detail.indexOf(key) < 0) {
      return;
    }
    post({ url: loc.href, text: detail });
  }, true);
})();

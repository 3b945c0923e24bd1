// Printing goes through the shell, so that the native side decides on it.
(function () {
  "use strict";
  window.print = function print() {
    return window.__KV__.call("plugin:webview|print");
  };
})();

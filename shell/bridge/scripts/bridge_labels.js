// Which window and web view this document lives in.
(function () {
  "use strict";
  window.__KV__.labels = Object.freeze({
    window: __KV_WINDOW_LABEL__,
    webview: __KV_WEBVIEW_LABEL__
  });
})();

// Path conventions of this platform, for pages that build file paths.
(function () {
  "use strict";
  var kv = window.__KV__;
  if (!kv.pluginData) {
    kv.pluginData = {};
  }
  kv.pluginData.path = Object.freeze({ sep: "/", delimiter: ":" });
})();

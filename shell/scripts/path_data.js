// Path conventions of this platform, for pages that build file paths.
(function () {
  "use strict";
  window.__KV__.pluginData.path = Object.freeze({ sep: "/", delimiter: ":" });
})();

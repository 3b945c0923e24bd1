// The shell marker flag and the bridge object. A bridge object that is
// already there is kept, so that scripts which prepared one are not undone.
(function () {
  "use strict";
  Object.defineProperty(window, "__KV_SHELL__", {
    value: true,
    writable: false,
    configurable: false,
    enumerable: false
  });
  if (!Object.prototype.hasOwnProperty.call(window, "__KV__")) {
    Object.defineProperty(window, "__KV__", {
      value: { pluginData: {} },
      writable: false,
      configurable: false,
      enumerable: false
    });
  }
})();

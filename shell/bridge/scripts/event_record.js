// The event group's record: dropping one of the page's listeners.
(function () {
  "use strict";
  function unregisterListener(event, id) {
    var byEvent = window.__KV_LISTENERS__[event];
    if (!byEvent || !Object.prototype.hasOwnProperty.call(byEvent, id)) {
      return;
    }
    var listener = byEvent[id];
    delete byEvent[id];
    if (listener && listener.handlerId !== undefined) {
      window.__KV__.callbacks.unregister(listener.handlerId);
    }
  }

  Object.defineProperty(window, "__KV_EVENTS__", {
    value: Object.freeze({ unregisterListener: unregisterListener }),
    writable: false,
    configurable: false,
    enumerable: false
  });
})();

// New-window links leave the application: a click on a link meant for a new
// window or tab (target "_blank", or any link clicked with Ctrl or Shift) of
// a web, mail or telephone address is handed to the external opener instead
// of the web view. Registered on the window for the bubbling phase, so the
// page's own handlers come first and can keep a click for themselves by
// preventing its default action or stopping its propagation.
(function () {
  "use strict";
  var OPENED_OUTSIDE = ["http:", "https:", "mailto:", "tel:"];

  // An SVG link's href and target are animated strings, and its href is not
  // resolved against the document yet.
  function plain(value) {
    if (value !== null && typeof value === "object" && typeof value.baseVal === "string") {
      return value.baseVal;
    }
    return typeof value === "string" ? value : "";
  }

  function anchorOf(event) {
    var path = typeof event.composedPath === "function" ? event.composedPath() : [];
    for (var i = 0; i < path.length; i++) {
      var node = path[i];
      if (node && typeof node.nodeName === "string" && node.nodeName.toUpperCase() === "A") {
        return node;
      }
    }
    return null;
  }

  window.addEventListener("click", function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) {
      return;
    }
    var anchor = anchorOf(event);
    if (!anchor) {
      return;
    }
    var href = plain(anchor.href);
    if (href === "") {
      return;
    }
    if (plain(anchor.target) !== "_blank" && !event.ctrlKey && !event.shiftKey) {
      return;
    }
    var url;
    try {
      url = typeof anchor.href === "string" ? new URL(href) : new URL(href, document.baseURI);
    } catch (err) {
      return;
    }
    if (OPENED_OUTSIDE.indexOf(url.protocol) < 0) {
      return;
    }
    event.preventDefault();
    try {
      var pending = window.__KV__.call("plugin:opener|open_url", { url: url.href });
      if (pending && typeof pending.catch === "function") {
        // A refused or failed opening stays silent.
        pending.catch(function () {});
      }
    } catch (err) {
      // Nothing to tell the user either.
    }
  }, false);
})();

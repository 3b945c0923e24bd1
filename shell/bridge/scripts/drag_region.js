// Drag regions: a left-button press inside an element marked with
// data-kv-drag-region moves the window, a double press toggles maximize.
// Listening on the window in the capture phase lets the press be swallowed
// before any of the page's own handlers see it.
//
// The walk goes outwards along the composed path (into and out of shadow
// roots). A clickable element without the attribute ends it without a drag;
// "false" ends it without a drag; "deep" makes the whole subtree a region;
// "" or "true" make only the element itself one, not its children.
(function () {
  "use strict";
  var ATTRIBUTE = "data-kv-drag-region";
  var CLICKABLE_TAGS = ["A", "BUTTON", "INPUT", "SELECT", "TEXTAREA", "LABEL", "SUMMARY"];
  var CLICKABLE_ROLES = ["button", "link", "menuitem", "tab", "checkbox", "radio", "switch",
                         "option"];
  var HTMLElementCtor = window.HTMLElement;
  // On macOS a double click's zoom waits for the release, as the system's own
  // title bars do; everywhere else the second press toggles at once.
  var zoomOnRelease = /Mac/.test((window.navigator && window.navigator.platform) || "");
  var pendingZoom = null;

  function isClickable(el) {
    if (CLICKABLE_TAGS.indexOf(el.localName.toUpperCase()) >= 0) {
      return true;
    }
    var editable = el.getAttribute("contenteditable");
    if (editable !== null && editable !== "false") {
      return true;
    }
    var tabindex = el.getAttribute("tabindex");
    if (tabindex !== null && tabindex !== "-1") {
      return true;
    }
    var role = el.getAttribute("role");
    return role !== null && CLICKABLE_ROLES.indexOf(role) >= 0;
  }

  function inDragRegion(event) {
    var path = event.composedPath();
    var target = path[0];
    for (var i = 0; i < path.length; i++) {
      var el = path[i];
      if (!(el instanceof HTMLElementCtor)) {
        continue;
      }
      var value = el.getAttribute(ATTRIBUTE);
      if (value === null) {
        if (isClickable(el)) {
          return false;
        }
        continue;
      }
      if (value === "false") {
        return false;
      }
      if (value === "deep") {
        return true;
      }
      if (value === "" || value === "true") {
        return el === target;
      }
    }
    return false;
  }

  function command(name) {
    try {
      var pending = window.__KV__.call("plugin:window|" + name);
      if (pending && typeof pending.catch === "function") {
        pending.catch(function () {});
      }
    } catch (err) {
      // The window simply stays as it is.
    }
  }

  window.addEventListener("mousedown", function (event) {
    if (event.button !== 0 || (event.detail !== 1 && event.detail !== 2)) {
      return;
    }
    if (!inDragRegion(event)) {
      return;
    }
    if (event.detail === 2 && zoomOnRelease) {
      pendingZoom = { x: event.clientX, y: event.clientY };
      return;
    }
    event.preventDefault();
    event.stopImmediatePropagation();
    command(event.detail === 2 ? "internal_toggle_maximize" : "start_dragging");
  }, true);

  if (zoomOnRelease) {
    window.addEventListener("mouseup", function (event) {
      var at = pendingZoom;
      pendingZoom = null;
      if (!at || event.button !== 0 || event.detail !== 2) {
        return;
      }
      if (event.clientX === at.x && event.clientY === at.y && inDragRegion(event)) {
        command("internal_toggle_maximize");
      }
    }, true);
  }
})();

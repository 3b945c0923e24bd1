__KV_FREEZE_PROTOTYPE__
;
// The pattern record: which routing this build uses. Deep-frozen, since
// routing reads it on every call.
(function () {
  "use strict";
  function deepFreeze(value) {
    if (value !== null && typeof value === "object" && !Object.isFrozen(value)) {
      Object.freeze(value);
      Object.getOwnPropertyNames(value).forEach(function (name) {
        deepFreeze(value[name]);
      });
    }
    return value;
  }
  window.__KV__.pattern = deepFreeze({ pattern: __KV_PATTERN__ });
})();

// Routing: with the "brownfield" pattern a message goes straight to the
// transport; no other pattern is built into this program.
(function () {
  "use strict";
  var kv = window.__KV__;
  kv.route = function route(message) {
    var pattern = kv.pattern.pattern;
    if (pattern !== "brownfield") {
      throw new Error("unsupported bridge pattern " + JSON.stringify(pattern));
    }
    return kv.transport(message);
  };
})();

// Core: the callback registry, file addresses and the call function.
(function () {
  "use strict";
  var kv = window.__KV__;
  var map = new Map();
  var randomFill = crypto.getRandomValues.bind(crypto);
  var warn = console.warn.bind(console);
  // Ids come from the cryptographic source in batches: one draw costs the web
  // process about as much as the rest of a call, and every call takes two.
  // The batch lives only in this closure; each id is used once.
  var pool = new Uint32Array(256);
  var next = pool.length;

  function randomId() {
    if (next === pool.length) {
      randomFill(pool);
      next = 0;
    }
    var id = pool[next];
    pool[next++] = 0;
    return id;
  }

  function key(id) {
    return typeof id === "number" ? id : Number(id);
  }

  function register(fn, once) {
    if (typeof fn !== "function") {
      throw new TypeError("a callback must be a function");
    }
    var id;
    do {
      id = randomId();
    } while (map.has(id));
    map.set(id, { fn: fn, once: !!once });
    return id;
  }

  function unregister(id) {
    map.delete(key(id));
  }

  function run(id, data) {
    var k = key(id);
    var entry = map.get(k);
    if (!entry) {
      warn("[kv] no callback with id " + id + " is registered; its answer is dropped");
      return;
    }
    if (entry.once) {
      map.delete(k);
    }
    return entry.fn(data);
  }

  kv.callbacks = { register: register, unregister: unregister, run: run, map: map };

  kv.fileAddress = function fileAddress(path, scheme) {
    if (scheme === undefined) {
      scheme = "kvasset";
    }
    return scheme + "://localhost/" + encodeURIComponent(path);
  };

  // Calls made while the routing function is missing wait here, in order.
  var waiting = [];
  var timer = null;

  function deliver(message) {
    try {
      kv.route(message);
    } catch (err) {
      run(message.error, err);
    }
  }

  function flushWhenRouted() {
    timer = null;
    if (typeof kv.route !== "function") {
      timer = setTimeout(flushWhenRouted, 50);
      return;
    }
    var ready = waiting;
    waiting = [];
    ready.forEach(deliver);
  }

  kv.call = function call(cmd, payload, options) {
    if (payload === undefined) {
      payload = {};
    }
    return new Promise(function (resolve, reject) {
      var callback = register(function (result) {
        unregister(error);
        resolve(result);
      }, true);
      var error = register(function (err) {
        unregister(callback);
        reject(err);
      }, true);
      var message = { cmd: cmd, callback: callback, error: error, payload: payload, options: options };
      if (typeof kv.route === "function" && waiting.length === 0) {
        deliver(message);
        return;
      }
      waiting.push(message);
      if (timer === null) {
        timer = setTimeout(flushWhenRouted, 50);
      }
    });
  };
})();

// Event dispatch: the shell runs this with the event's name and payload and
// the ids of this page's listeners for it.
(function () {
  "use strict";
  var kv = window.__KV__;
  var listeners = Object.create(null);

  function report(err) {
    if (typeof window.reportError === "function") {
      window.reportError(err);
    } else {
      console.error(err);
    }
  }

  function dispatch(record) {
    var byEvent = listeners[record.event];
    var ids = record.ids;
    if (!byEvent || !Array.isArray(ids)) {
      return;
    }
    ids.forEach(function (id) {
      if (!Object.prototype.hasOwnProperty.call(byEvent, id)) {
        return;
      }
      // One failing listener must not keep the others from their event.
      try {
        kv.callbacks.run(byEvent[id].handlerId, {
          event: record.event,
          payload: record.payload,
          id: id
        });
      } catch (err) {
        report(err);
      }
    });
  }

  Object.defineProperty(window, "__KV_LISTENERS__", {
    value: listeners,
    writable: false,
    configurable: false,
    enumerable: false
  });
  Object.defineProperty(window, "__KV_DISPATCH__", {
    value: dispatch,
    writable: false,
    configurable: false,
    enumerable: false
  });
})();

// The bridge's transport. Calls go as POST requests to the IPC scheme, which
// carries raw bytes as they are; when a page's content security policy (or
// anything else) keeps the request from leaving, the call is sent again over
// the native message channel, and so is every later call of this document.
(function () {
  "use strict";
  var kv = window.__KV__;
  var invokeKey = __KV_INVOKE_KEY__;
  var maxRecord = __KV_MAX_CHANNEL_RECORD__;
  // The one command that pages of every origin may call; its channel id goes
  // in a header, since the shell never reads its body.
  var channelFetch = "plugin:__kv-channel|fetch";

  // Taken now, before the page's scripts run: pages that wrap fetch for their
  // own instrumentation would otherwise see every call and its headers.
  var fetchFn = window.fetch;
  var HeadersCtor = window.Headers;
  var stringify = JSON.stringify;
  var parse = JSON.parse;
  var Encoder = window.TextEncoder;
  var toStr = Object.prototype.toString;

  var firstBlocked = false;
  var warned = false;
  var warnedDropped = false;

  function isArrayBuffer(value) {
    return toStr.call(value) === "[object ArrayBuffer]";
  }

  function isRawBytes(value) {
    return isArrayBuffer(value) || ArrayBuffer.isView(value) || Array.isArray(value);
  }

  // Raw bytes as a Uint8Array over the same memory (arrays are copied; each
  // element has to be a byte, or the call is refused rather than mangled).
  function byteView(value) {
    if (isArrayBuffer(value)) {
      return new Uint8Array(value);
    }
    if (ArrayBuffer.isView(value)) {
      return new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
    }
    for (var i = 0; i < value.length; i++) {
      var b = value[i];
      if (typeof b !== "number" || b !== Math.floor(b) || b < 0 || b > 255) {
        throw new TypeError("a raw-byte payload holds only integers from 0 to 255; element " +
                            i + " is not one");
      }
    }
    return new Uint8Array(value);
  }

  // The value that a payload part stands for in JSON text.
  function ipcValue(value) {
    for (var depth = 0; depth < 16; depth++) {
      if (value === null || (typeof value !== "object" && typeof value !== "function")) {
        return value;
      }
      if (typeof value.toIpcValue === "function") {
        var next = value.toIpcValue();
        if (next === value) {
          return value;
        }
        value = next;
        continue;
      }
      var tag = toStr.call(value);
      if (tag === "[object Map]") {
        return Object.fromEntries(value);
      }
      if (tag === "[object Uint8Array]" || tag === "[object ArrayBuffer]") {
        return Array.from(byteView(value));
      }
      return value;
    }
    return value;
  }

  function jsonText(value) {
    var text = stringify(ipcValue(value), function (key, part) {
      return key === "" ? part : ipcValue(part);
    });
    // JSON has no text for undefined or a bare function; send null then.
    return text === undefined ? "null" : text;
  }

  // The native side counts the record's UTF-8 bytes; a text of few enough
  // UTF-16 units fits whatever it holds, and only a longer one is measured.
  function fitsRecord(text) {
    if (text.length * 3 <= maxRecord) {
      return true;
    }
    return text.length <= maxRecord && new Encoder().encode(text).length <= maxRecord;
  }

  function headersRecord(headers) {
    var record = {};
    new HeadersCtor(headers).forEach(function (value, name) {
      record[name] = value;
    });
    return record;
  }

  function fail(message, err) {
    kv.callbacks.run(message.error, err instanceof Error ? err : new Error(String(err)));
  }

  function contentType(response) {
    var type = response.headers.get("Content-Type") || "";
    return type.split(",")[0].split(";")[0].trim().toLowerCase();
  }

  // The answer reaches its callback in the same job that reads the body: every
  // promise level between the two adds a turn of the page's job queue to each
  // call, which a call that is answered at once pays in full.
  function deliverAnswer(message, response) {
    var mark = response.headers.get("KV-Response");
    // The shell dropped the call (its invoke key did not match, so something
    // in the page changed the request): it has no answer, and sending it again
    // over the message channel would give it one.
    if (mark === "dropped") {
      if (!warnedDropped) {
        warnedDropped = true;
        console.warn("[kv] the shell dropped a call from this page: its invoke key did not match");
      }
      return;
    }
    var id = mark === "ok" ? message.callback : message.error;
    var type = contentType(response);
    var body = type === "application/json" || type === "text/plain"
      ? response.text()
      : response.arrayBuffer();
    body.then(function (value) {
      var data = value;
      if (type === "application/json") {
        try {
          data = parse(value);
        } catch (err) {
          fail(message, err);
          return;
        }
      }
      kv.callbacks.run(id, data);
    }, function (err) {
      fail(message, err);
    });
  }

  function sendOverScheme(message) {
    var options = message.options || {};
    var body;
    var headers;
    try {
      headers = new HeadersCtor(options.headers);
      if (message.cmd === channelFetch) {
        var payload = message.payload;
        headers.set("KV-Channel-Id", String(payload && typeof payload === "object" ? payload.id : ""));
        body = undefined;
      } else if (isRawBytes(message.payload)) {
        body = byteView(message.payload);
        headers.set("Content-Type", "application/octet-stream");
      } else {
        body = jsonText(message.payload);
        headers.set("Content-Type", "application/json");
      }
      headers.set("KV-Callback", String(message.callback));
      headers.set("KV-Error", String(message.error));
      headers.set("KV-Invoke-Key", invokeKey);
    } catch (err) {
      fail(message, err);
      return;
    }

    var request;
    try {
      request = fetchFn.call(window, "kvipc://localhost/" + encodeURIComponent(message.cmd), {
        method: "POST",
        body: body,
        headers: headers
      });
    } catch (err) {
      request = Promise.reject(err);
    }
    request.then(function (response) {
      try {
        deliverAnswer(message, response);
      } catch (err) {
        fail(message, err);
      }
    }, function () {
      if (!warned) {
        warned = true;
        console.warn("[kv] the IPC scheme cannot be reached from this page " +
                     "(blocked or refused); using the native message channel instead");
      }
      firstBlocked = true;
      sendOverChannel(message);
    });
  }

  function sendOverChannel(message) {
    try {
      var options = Object.assign({}, message.options);
      if (options.headers !== undefined) {
        options.headers = headersRecord(options.headers);
      }
      options.firstTransportBlocked = true;
      var payload = isRawBytes(message.payload)
        ? Array.from(byteView(message.payload))
        : message.payload;
      // The key right after the command: the native side checks it before
      // it reads on into the payload.
      var text = jsonText({
        cmd: message.cmd,
        invokeKey: invokeKey,
        callback: message.callback,
        error: message.error,
        payload: payload,
        options: options
      });
      if (!fitsRecord(text)) {
        throw new RangeError("the call is larger than the native message channel takes (" +
                             maxRecord + " bytes)");
      }
      window.__KV_NATIVE__.postMessage(text);
    } catch (err) {
      fail(message, err);
    }
  }

  kv.transport = function transport(message) {
    if (firstBlocked) {
      sendOverChannel(message);
    } else {
      sendOverScheme(message);
    }
  };
})();

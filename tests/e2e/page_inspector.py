"""Runs scripts in the page a running program shows, through the web engine's
remote inspector (WEBKIT_INSPECTOR_HTTP_SERVER in the program's environment):
the one way to have a script of the test's own run in a page that the
program writes itself, such as its error page."""

import base64
import json
import os
import re
import socket
import struct
import time
import urllib.request


def free_port():
    """A port on the loopback address that nothing listens on just now."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class _WebSocket:
    """Text frames over RFC 6455, as far as the inspector's server needs."""

    def __init__(self, host, port, path, timeout=10):
        self.sock = socket.create_connection((host, port), timeout)
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall((f"GET {path} HTTP/1.1\r\nHost: {host}:{port}\r\nUpgrade: websocket\r\n"
                           f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\n"
                           "Sec-WebSocket-Version: 13\r\n\r\n").encode())
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = self.sock.recv(4096)
            if not chunk:
                raise ConnectionError("the inspector closed the connection")
            head += chunk
        head, self.buffer = head.split(b"\r\n\r\n", 1)
        if b" 101 " not in head.split(b"\r\n", 1)[0]:
            raise ConnectionError(f"no WebSocket from the inspector: {head[:200]!r}")
        self.parts = []

    def send(self, text):
        data = text.encode()
        mask = os.urandom(4)
        size = len(data)
        if size < 126:
            header = struct.pack("!BB", 0x81, 0x80 | size)
        elif size < 65536:
            header = struct.pack("!BBH", 0x81, 0x80 | 126, size)
        else:
            header = struct.pack("!BBQ", 0x81, 0x80 | 127, size)
        self.sock.sendall(header + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(data)))

    def _frame(self):
        """The first whole frame in the buffer, taken out of it, or None."""
        if len(self.buffer) < 2:
            return None
        first, second = self.buffer[0], self.buffer[1]
        size, at = second & 0x7F, 2
        if size >= 126:
            width = 2 if size == 126 else 8
            if len(self.buffer) < 2 + width:
                return None
            size = int.from_bytes(self.buffer[2:2 + width], "big")
            at += width
        if len(self.buffer) < at + size:
            return None
        payload = self.buffer[at:at + size]
        self.buffer = self.buffer[at + size:]
        return first, payload

    def receive(self):
        """The next whole text message; a time-out leaves the rest for later."""
        while True:
            frame = self._frame()
            if frame is None:
                chunk = self.sock.recv(65536)
                if not chunk:
                    raise ConnectionError("the inspector closed the connection")
                self.buffer += chunk
                continue
            first, payload = frame
            opcode = first & 0x0F
            if opcode == 0x8:
                raise ConnectionError("the inspector closed the connection")
            if opcode in (0x9, 0xA):
                continue
            self.parts.append(payload)
            if first & 0x80:
                text, self.parts = b"".join(self.parts).decode(), []
                return text

    def close(self):
        self.sock.close()


class PageInspector:
    """The inspector of the program's one web view. The engine names a target
    for each document's process; scripts go to the newest."""

    def __init__(self, port, timeout=20):
        self._ids = 0
        self._target = None
        deadline = time.monotonic() + timeout
        while True:
            try:
                listing = urllib.request.urlopen(f"http://127.0.0.1:{port}/", timeout=5).read()
                path = re.search(rb"/socket/\d+/\d+/WebPage", listing)
                if path:
                    break
            except OSError:
                pass
            if time.monotonic() > deadline:
                raise TimeoutError("no web page at the engine's inspector")
            time.sleep(0.2)
        self._ws = _WebSocket("127.0.0.1", port, path.group(0).decode())

    def close(self):
        self._ws.close()

    def _next(self, deadline):
        """The next message, with the page's target kept up to date."""
        self._ws.sock.settimeout(max(0.05, deadline - time.monotonic()))
        try:
            message = json.loads(self._ws.receive())
        except socket.timeout:
            raise TimeoutError("the inspector said nothing in time") from None
        method = message.get("method")
        params = message.get("params", {})
        # A provisional target is a load's that may never commit.
        if method == "Target.targetCreated" and not params["targetInfo"].get("isProvisional"):
            self._target = params["targetInfo"]["targetId"]
        elif method == "Target.didCommitProvisionalTarget":
            self._target = params["newTargetId"]
        elif method == "Target.targetDestroyed" and params.get("targetId") == self._target:
            self._target = None
        return message

    def _call(self, target, method, params, deadline):
        """One command to the page's target, and its result."""
        self._ids += 1
        call = self._ids
        inner = json.dumps({"id": call, "method": method, "params": params})
        self._ws.send(json.dumps({"id": call, "method": "Target.sendMessageToTarget",
                                  "params": {"targetId": target, "message": inner}}))
        while True:
            message = self._next(deadline)
            if self._target != target:
                raise RuntimeError("the page went before it answered")
            if message.get("method") != "Target.dispatchMessageFromTarget":
                continue
            reply = json.loads(message["params"]["message"])
            if reply.get("id") != call:
                continue
            if "error" in reply:
                raise RuntimeError(reply["error"])
            result = reply["result"]
            if result.get("wasThrown"):
                raise RuntimeError(result["result"].get("description"))
            return result

    def evaluate(self, expression, timeout=20):
        """The value of `expression` in the page's own world, once it settles
        if it is a promise; RuntimeError if it throws or its page goes first."""
        deadline = time.monotonic() + timeout
        while self._target is None:
            self._next(deadline)
        target = self._target
        # The engine's protocol waits on a promise by its handle.
        promise = self._call(target, "Runtime.evaluate",
                             {"expression": f"Promise.resolve({expression})"}, deadline)
        result = self._call(target, "Runtime.awaitPromise",
                            {"promiseObjectId": promise["result"]["objectId"],
                             "returnByValue": True}, deadline)
        return result["result"].get("value")

    def wait_for(self, expression, timeout=20, what=None):
        """The first true value of `expression`, asked again while the page
        shown is not yet the one that has it."""
        deadline = time.monotonic() + timeout
        while True:
            try:
                value = self.evaluate(expression, max(0.5, deadline - time.monotonic()))
                if value:
                    return value
            except (RuntimeError, TimeoutError):
                pass
            if time.monotonic() > deadline:
                raise TimeoutError(f"waited {timeout}s for {what or expression!r}")
            time.sleep(0.2)

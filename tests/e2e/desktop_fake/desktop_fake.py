"""A stand-in for the desktop on the test's private session bus: the
notification service (org.freedesktop.Notifications) and a dock that listens
for launcher badges (com.canonical.Unity.LauncherEntry).

Every call and badge is appended to LOG as one JSON line. The test clicks a
notification by calling Click(id) on the interface below, which answers as a
notification service does when the user clicks: ActivationToken, then
ActionInvoked with the "default" action, from the service's own name.

GetCapabilities answers CAPABILITIES (comma-separated; "body,actions" by
default, a service that shows the body as plain text) and is logged too.
With DELAY (seconds), Notify is logged when it comes and answered that much
later: a slow service.

Usage: python3 desktop_fake.py LOG [--capabilities CAPABILITIES] [--delay DELAY]
(prints "ready" once the name is owned)
"""

import argparse
import json

from gi.repository import Gio, GLib

PATH = "/org/freedesktop/Notifications"
IFACE = "org.freedesktop.Notifications"
CONTROL = "org.kestrovane.DesktopFake"

XML = f"""
<node>
  <interface name="{IFACE}">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{{sv}}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
    <signal name="ActivationToken"><arg type="u"/><arg type="s"/></signal>
  </interface>
  <interface name="{CONTROL}">
    <method name="Click"><arg type="u" direction="in"/></method>
  </interface>
</node>
"""


class Fake:
    def __init__(self, log_path, capabilities, delay):
        self.log = open(log_path, "a", buffering=1, encoding="utf-8")
        self.capabilities = capabilities
        self.delay_ms = int(delay * 1000)
        self.next_id = 1
        self.open = set()
        self.bus = None

    def record(self, entry):
        self.log.write(json.dumps(entry) + "\n")

    def emit(self, name, signature, values):
        self.bus.emit_signal(None, PATH, IFACE, name, GLib.Variant(signature, values))

    def on_call(self, bus, sender, path, iface, method, params, invocation):
        args = params.unpack()
        if method == "Notify":
            app_name, replaces, icon, summary, body, actions, hints, timeout = args
            nid = replaces or self.next_id
            self.next_id = max(self.next_id, nid + 1)
            self.open.add(nid)
            self.record({"call": "Notify", "id": nid, "app_name": app_name, "replaces_id": replaces,
                         "app_icon": icon, "summary": summary, "body": body, "actions": actions,
                         "hints": {k: v for k, v in hints.items() if isinstance(v, (str, int))},
                         "timeout": timeout})
            answer = GLib.Variant("(u)", (nid,))
            if self.delay_ms:
                GLib.timeout_add(self.delay_ms, lambda: invocation.return_value(answer))
            else:
                invocation.return_value(answer)
        elif method == "CloseNotification":
            (nid,) = args
            self.record({"call": "CloseNotification", "id": nid})
            invocation.return_value(None)
            if nid in self.open:
                self.open.discard(nid)
                self.emit("NotificationClosed", "(uu)", (nid, 3))
        elif method == "GetCapabilities":
            self.record({"call": "GetCapabilities"})
            invocation.return_value(GLib.Variant("(as)", (self.capabilities,)))
        elif method == "GetServerInformation":
            invocation.return_value(GLib.Variant("(ssss)", ("fake", "kestrovane tests", "1", "1.2")))
        elif method == "Click":
            (nid,) = args
            self.record({"call": "Click", "id": nid})
            invocation.return_value(None)
            self.emit("ActivationToken", "(us)", (nid, f"kv-fake-token-{nid}"))
            self.emit("ActionInvoked", "(us)", (nid, "default"))

    def on_badge(self, bus, sender, path, iface, signal, params):
        app_uri, properties = params.unpack()
        self.record({"signal": "Update", "app_uri": app_uri, "properties": properties})

    def run(self):
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        info = Gio.DBusNodeInfo.new_for_xml(XML)
        for interface in info.interfaces:
            self.bus.register_object(PATH, interface, self.on_call, None, None)
        self.bus.signal_subscribe(None, "com.canonical.Unity.LauncherEntry", "Update", None, None,
                                  Gio.DBusSignalFlags.NONE, self.on_badge)
        loop = GLib.MainLoop()

        def acquired(*_):
            print("ready", flush=True)

        def lost(*_):
            print("name lost", flush=True)
            loop.quit()

        Gio.bus_own_name_on_connection(self.bus, IFACE, Gio.BusNameOwnerFlags.NONE, acquired, lost)
        loop.run()


if __name__ == "__main__":
    parser = argparse.ArgumentParser(usage=__doc__.strip())
    parser.add_argument("log")
    parser.add_argument("--capabilities", default="body,actions")
    parser.add_argument("--delay", type=float, default=0)
    args = parser.parse_args()
    Fake(args.log, args.capabilities.split(","), args.delay).run()

"""Puts a picture on the clipboard as a GTK 3 or GTK 4 program does, and
holds it until killed: the system's Python with the toolkit's own bindings.

    toolkit_owner.py gtk3|gtk4 FILE

GTK 3 is handed the decoded picture (as an image viewer copies one) and
writes it out as PNG on request; GTK 4 offers FILE's bytes as image/png.
Prints "owned" once the clipboard holds it."""

import sys

import gi

kind, path = sys.argv[1], sys.argv[2]
if kind == "gtk3":
    gi.require_version("Gtk", "3.0")
    gi.require_version("Gdk", "3.0")
    from gi.repository import Gdk, GdkPixbuf, Gtk

    Gtk.init(None)
    clipboard = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD)
    clipboard.set_image(GdkPixbuf.Pixbuf.new_from_file(path))
    print("owned", flush=True)
    Gtk.main()
else:
    gi.require_version("Gtk", "4.0")
    gi.require_version("Gdk", "4.0")
    from gi.repository import Gdk, GLib, Gtk

    Gtk.init()
    with open(path, "rb") as f:
        data = f.read()
    clipboard = Gdk.Display.get_default().get_clipboard()
    clipboard.set_content(Gdk.ContentProvider.new_for_bytes("image/png", GLib.Bytes.new(data)))
    print("owned", flush=True)
    GLib.MainLoop().run()

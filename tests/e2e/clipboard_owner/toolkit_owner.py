"""Puts a picture on the clipboard as a GTK 3, GTK 4 or Qt 5 program does,
or text as a Qt 5 program does, and holds it until killed: the system's
Python with the toolkit's own bindings.

    toolkit_owner.py gtk3|gtk4|gtk4-html|qt5|qt5-text FILE

GTK 3 and Qt are handed the decoded picture (as an image viewer copies one)
and write it out in a format the reader asks for; GTK 4 offers FILE's bytes
as image/png, and with gtk4-html also HTML that shows it, as a browser
copies a picture; qt5-text offers FILE's text. Prints "owned" once the
clipboard holds it."""

import sys

kind, path = sys.argv[1], sys.argv[2]
if kind == "gtk3":
    import gi

    gi.require_version("Gtk", "3.0")
    gi.require_version("Gdk", "3.0")
    from gi.repository import Gdk, GdkPixbuf, Gtk

    Gtk.init(None)
    clipboard = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD)
    clipboard.set_image(GdkPixbuf.Pixbuf.new_from_file(path))
    print("owned", flush=True)
    Gtk.main()
elif kind in ("gtk4", "gtk4-html"):
    import gi

    gi.require_version("Gtk", "4.0")
    gi.require_version("Gdk", "4.0")
    from gi.repository import Gdk, GLib, Gtk

    Gtk.init()
    with open(path, "rb") as f:
        data = f.read()
    clipboard = Gdk.Display.get_default().get_clipboard()
    picture = Gdk.ContentProvider.new_for_bytes("image/png", GLib.Bytes.new(data))
    if kind == "gtk4-html":
        html = f'<meta charset="utf-8"><img src="file://{path}" alt="">'.encode()
        picture = Gdk.ContentProvider.new_union(
            [Gdk.ContentProvider.new_for_bytes("text/html", GLib.Bytes.new(html)), picture])
    clipboard.set_content(picture)
    print("owned", flush=True)
    GLib.MainLoop().run()
else:
    from PyQt5.QtGui import QImage
    from PyQt5.QtWidgets import QApplication

    app = QApplication(["toolkit_owner"])
    if kind == "qt5-text":
        with open(path, encoding="utf-8") as f:
            app.clipboard().setText(f.read())
    else:
        image = QImage(path)
        if image.isNull():
            sys.exit(f"{path}: not a picture Qt reads")
        app.clipboard().setImage(image)
    print("owned", flush=True)
    app.exec_()

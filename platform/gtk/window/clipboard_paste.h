// A picture on the clipboard, pasted into a page as a browser pastes it: a
// `paste` event whose clipboardData holds one File.
//
// The engine pastes text, HTML and files itself, but of a clipboard that
// holds only a picture its paste event carries nothing. The engine's own
// paste is therefore where a picture is added: every paste the user makes
// (a key the page let through, Edit ▸ Paste, in any frame) and none that a
// script can start fires it, trusted, at the focused editable element. A
// script in a world pages cannot reach sees that event first; when it
// carries nothing, the script holds it back and asks this side, through a
// message handler only that world has, for the clipboard's picture. The
// answer (the picture's bytes, name and type, or nothing) goes back to that
// script, in the same frame, which gives the element the paste event with
// the file, built from that world's own File and DataTransfer: no page
// script can change them or reach the bytes first.
//
// The clipboard is read asynchronously and no further than the size limit
// (shell/limits.h); a larger picture is refused and nothing is pasted. On X11
// the program reads the selection over a connection of its own, opened at
// the first paste (x11_selection_reader.h); elsewhere through GDK. An X owner
// that answers nothing at all would hold the engine's own paste for good; on
// X11 that paste is ended from outside (x11_stuck_paste.h).
#pragma once

#include <webkit/webkit.h>

#include <memory>
#include <string>

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/window/clipboard_value.h"
#include "platform/gtk/window/gdk_clipboard_reader.h"
#include "platform/gtk/window/x11_selection_reader.h"
#include "platform/gtk/window/x11_stuck_paste.h"
#include "shell/window/clipboard_image.h"

namespace kv::gtk {

class ClipboardPaste {
 public:
  // Adds the paste script and its message handler to the web view's pages.
  explicit ClipboardPaste(WebKitWebView* view);
  // Cancels a read still under way; its page gets nothing.
  ~ClipboardPaste();
  ClipboardPaste(const ClipboardPaste&) = delete;
  ClipboardPaste& operator=(const ClipboardPaste&) = delete;

 private:
  struct Pending;

  static gboolean on_paste(WebKitUserContentManager*, JSCValue* message,
                           WebKitScriptMessageReply* reply, gpointer self);
  // Reads the picture of an X selection: its types first, then the picture.
  void read_x11(const std::string& selection);
  void on_x11_targets(const std::string& selection, ClipboardValue targets);
  // Answers the paste under way with what was read, and forgets it.
  void answer(ClipboardValue value);

  WebKitWebView* view_;
  SignalConnection message_;
  // The paste under way, if any: a new paste answers it with nothing and
  // cancels its read.
  std::unique_ptr<Pending> pending_;
  // What the HTML of the paste under way is.
  clipboard::Html html_ = clipboard::Html::kText;
  // Opened at the first paste on X11; none elsewhere.
  std::unique_ptr<X11SelectionReader> x11_;
  // On X11 only.
  std::unique_ptr<X11StuckPaste> stuck_;
  GdkClipboardReader gdk_;
};

}  // namespace kv::gtk

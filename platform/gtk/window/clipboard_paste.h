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
// (shell/limits.h); a larger picture is refused and nothing is pasted.
#pragma once

#include <webkit/webkit.h>

#include "platform/gtk/gobject_ptr.h"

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
  static gboolean on_paste(WebKitUserContentManager*, JSCValue* message,
                           WebKitScriptMessageReply* reply, gpointer self);

  WebKitWebView* view_;
  SignalConnection message_;
  // The read under way, if any: a new paste cancels the one before it.
  GObjectPtr<GCancellable> reading_;
};

}  // namespace kv::gtk

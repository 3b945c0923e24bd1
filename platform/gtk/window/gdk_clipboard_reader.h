// Reads the picture on a clipboard through GDK: on Wayland, where the owner
// writes into a pipe that closing ends, and from a clipboard this process
// holds itself (a picture the toolkit saves as PNG). Bounded as the X11
// reader is: no more than the limit is read, an owner that goes silent ends
// the read, and a read that ends for any reason lets go of what it kept.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>

#include "platform/gtk/window/clipboard_value.h"
#include "shell/window/clipboard_image.h"

namespace kv::gtk {

class GdkClipboardReader {
 public:
  using Done = std::function<void(ClipboardValue)>;

  GdkClipboardReader() = default;
  ~GdkClipboardReader();
  GdkClipboardReader(const GdkClipboardReader&) = delete;
  GdkClipboardReader& operator=(const GdkClipboardReader&) = delete;

  // Reads the picture `clipboard` offers (none when it offers text, HTML
  // as `html` says), within limits::kMaxPastedImage; cancels the read under
  // way first. `done` runs from the main loop, never inside this call.
  void read(GdkClipboard* clipboard, clipboard::Html html, Done done);
  // Ends the read under way; its `done` is not called.
  void cancel();

  struct Job;

 private:
  std::shared_ptr<Job> job_;
};

}  // namespace kv::gtk

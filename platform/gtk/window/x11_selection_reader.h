// Reads one target of an X selection (CLIPBOARD, PRIMARY) over an X
// connection of the program's own, incremental transfers (INCR) included.
//
// GDK's own reading cannot be bounded on X11: its stream takes every piece an
// owner sends until the owner stops, whether it is read, closed or dropped,
// and it loses a read started from the callback of the one before
// (platform/gtk/TOOLKIT-NOTES.md). Here each transfer has a requestor window
// of its own, destroyed when the transfer ends for any reason: an owner
// still sending then writes to no window, and nothing past the limit is ever
// taken from the server.
//
// The same connection asks who owns a selection and can refuse the
// toolkit's own conversions for an owner that never answers them
// (x11_stuck_paste.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gtk/window/clipboard_value.h"

namespace kv::gtk {

class X11SelectionReader {
 public:
  using Done = std::function<void(ClipboardValue)>;

  // A reader on the display named `display_name`; none when it cannot be
  // reached.
  static std::unique_ptr<X11SelectionReader> connect(const std::string& display_name);
  ~X11SelectionReader();
  X11SelectionReader(const X11SelectionReader&) = delete;
  X11SelectionReader& operator=(const X11SelectionReader&) = delete;

  // Reads `target` of `selection`, keeping no more than `limit` bytes. A
  // read under way is cancelled first. `done` runs from the main loop, never
  // inside this call, and may start the next read.
  void read(const std::string& selection, const std::string& target, std::size_t limit, Done done);
  // Ends the read under way; its `done` is not called.
  void cancel();
  // False once the connection is broken (the display went away): a new
  // reader is needed.
  bool usable() const;

  // The names of the atoms in a TARGETS value (32-bit atoms).
  std::vector<std::string> atom_names(const std::vector<std::uint8_t>& targets);

  // The window that owns `selection` now; 0 when none does.
  std::uint32_t owner(const std::string& selection);
  // The client leader `window` names (ICCCM's WM_CLIENT_LEADER); 0 when none.
  std::uint32_t client_leader(std::uint32_t window);
  // Answers `requestor`'s conversions of `selection` to each of `targets` as
  // an owner refuses one: a SelectionNotify without a property.
  void refuse(std::uint32_t requestor, const std::string& selection,
              const std::vector<std::string>& targets);

  struct State;

 private:
  explicit X11SelectionReader(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace kv::gtk

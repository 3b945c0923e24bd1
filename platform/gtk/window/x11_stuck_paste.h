// The engine's paste from an X owner that leaves it unanswered.
//
// Before it fires a paste event the engine reads the selection through GDK
// (its own data type, then text under each name GDK tries), and its web
// process waits for each read: the page runs no script and draws nothing
// until the read ends. GDK's X11 conversions have no time-out and match an
// answer by selection and target alone, so an owner that answers nothing
// freezes the page for good, and the answer of a later owner goes to the
// stuck conversion instead of the read that asked for it (TOOLKIT-NOTES.md,
// "Clipboard").
//
// When the engine reports its web process unresponsive, the owners of
// CLIPBOARD and PRIMARY are asked for their TARGETS, and then for the
// engine's own type, over a connection of this program's own. One that
// leaves either unanswered for limits::kPasteSilence, and still holds its
// selection, is taken as dead: each conversion GDK is
// waiting for from it is refused as the owner itself would refuse it, until
// the page runs again. The paste then ends with nothing, and the next
// owner's answers reach the reads that ask for them.
#pragma once

#include <webkit/webkit.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/window/x11_selection_reader.h"

namespace kv::gtk {

class X11StuckPaste {
 public:
  // Watches `view`, whose display must be X11.
  explicit X11StuckPaste(WebKitWebView* view);
  ~X11StuckPaste();
  X11StuckPaste(const X11StuckPaste&) = delete;
  X11StuckPaste& operator=(const X11StuckPaste&) = delete;

  // Whether `selection` is held by an owner found silent: a paste from it
  // may end at once.
  bool held_by_silent_owner(const std::string& selection);
  // Notes that the owner holding `selection` left a read unanswered.
  void found_silent(const std::string& selection);

 private:
  struct Owner {
    std::string selection;
    std::uint32_t window = 0;
  };

  static void on_responsive_changed(GObject* view, GParamSpec*, gpointer self);
  static void on_clipboard_changed(GdkClipboard* clipboard, gpointer self);
  // Forgets what was found of `selection`'s owner.
  void forget(const std::string& selection);
  static gboolean on_refuse(gpointer self);
  bool ensure_reader();
  // Asks the next owner in `to_ask_` for its TARGETS, then for the engine's
  // own type.
  void ask_next();
  // `owner` left one of those unanswered.
  void found_dead(const Owner& owner);
  void remember(const Owner& owner);
  bool silent(const Owner& owner) const;
  // Starts refusing GDK's conversions from `owner`.
  void refuse(const Owner& owner);
  void stop();

  WebKitWebView* view_;
  SignalConnection responsive_;
  // A new owner may have the window id of one that went away: an owner is
  // known by the toolkit's word that it changed.
  SignalConnection clipboard_changed_;
  SignalConnection primary_changed_;
  std::unique_ptr<X11SelectionReader> reader_;
  std::vector<std::string> to_ask_;
  // Owners found silent, one for each selection at most.
  std::vector<Owner> silent_;
  // Silent owners whose conversions are being refused.
  std::vector<Owner> refusing_;
  // The window GDK converts selections into; found at the first refusal.
  std::uint32_t requestor_ = 0;
  int rounds_left_ = 0;
  SourceId next_round_;
};

}  // namespace kv::gtk

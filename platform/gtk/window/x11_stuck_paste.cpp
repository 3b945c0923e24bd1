#include "platform/gtk/window/x11_stuck_paste.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/x11/gdkx.h>
#endif

#include <algorithm>
#include <chrono>
#include <utility>

#include "platform/gtk/signals.h"
#include "shell/limits.h"

namespace kv::gtk {
namespace {

// What the engine's paste asks of an owner that offered nothing, in the
// order it asks (measured with WebKitGTK 2.50 on GTK 4.8 and 2.54 on GTK
// 4.18): its own data type, then text under each name GDK tries in turn.
// Each read starts once the one before has ended, so every round refuses
// them all: a target no conversion waits for is refused to nobody.
const std::vector<std::string> kPasteTargets = {
    "org.webkitgtk.WebKit.custom-pasteboard-data",
    "UTF8_STRING",
    "COMPOUND_TEXT",
    "TEXT",
    "STRING",
    "text/plain;charset=utf-8",
    "text/plain",
};

// Between rounds of refusals, and for how long: the engine's reads follow
// one another within milliseconds of each refusal.
constexpr std::chrono::milliseconds kRoundGap{50};
constexpr int kRounds = static_cast<int>(limits::kPasteSilence / kRoundGap);

// The window GDK converts every selection into: the client leader that its
// toplevels name (GDK's own leader window). Naming a window takes a GDK X11
// call, which GTK 4.18 deprecates with all of its X11 backend's API and
// replaces with nothing; the backend still ships, so the call stays,
// without the warning.
std::uint32_t toolkit_requestor(GtkWidget* widget, X11SelectionReader& reader) {
#ifdef GDK_WINDOWING_X11
  GtkNative* native = gtk_widget_get_native(widget);
  GdkSurface* surface = native ? gtk_native_get_surface(native) : nullptr;
  if (!surface || !GDK_IS_X11_SURFACE(surface)) return 0;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  const auto window = static_cast<std::uint32_t>(gdk_x11_surface_get_xid(surface));
  G_GNUC_END_IGNORE_DEPRECATIONS
  return reader.client_leader(window);
#else
  (void)widget;
  (void)reader;
  return 0;
#endif
}

}  // namespace

X11StuckPaste::X11StuckPaste(WebKitWebView* view) : view_(view) {
  responsive_ = connect(view, signal::kNotify, &X11StuckPaste::on_responsive_changed, this,
                        "is-web-process-responsive");
  GtkWidget* widget = GTK_WIDGET(view);
  clipboard_changed_ = connect(gtk_widget_get_clipboard(widget), signal::kClipboardChanged,
                               &X11StuckPaste::on_clipboard_changed, this);
  primary_changed_ = connect(gtk_widget_get_primary_clipboard(widget), signal::kClipboardChanged,
                             &X11StuckPaste::on_clipboard_changed, this);
}

X11StuckPaste::~X11StuckPaste() = default;

bool X11StuckPaste::ensure_reader() {
  if (reader_ && !reader_->usable()) reader_.reset();
  if (!reader_) {
    reader_ = X11SelectionReader::connect(
        gdk_display_get_name(gtk_widget_get_display(GTK_WIDGET(view_))));
  }
  return reader_ != nullptr;
}

bool X11StuckPaste::held_by_silent_owner(const std::string& selection) {
  const auto found = std::find_if(silent_.begin(), silent_.end(),
                                  [&](const Owner& o) { return o.selection == selection; });
  return found != silent_.end() && ensure_reader() && reader_->owner(selection) == found->window;
}

void X11StuckPaste::found_silent(const std::string& selection) {
  if (!ensure_reader()) return;
  if (const std::uint32_t window = reader_->owner(selection)) remember({selection, window});
}

void X11StuckPaste::on_clipboard_changed(GdkClipboard* clipboard, gpointer data) {
  auto* self = static_cast<X11StuckPaste*>(data);
  const bool primary = clipboard == gtk_widget_get_primary_clipboard(GTK_WIDGET(self->view_));
  self->forget(primary ? "PRIMARY" : "CLIPBOARD");
}

void X11StuckPaste::forget(const std::string& selection) {
  const auto same = [&](const Owner& o) { return o.selection == selection; };
  std::erase_if(silent_, same);
  std::erase_if(refusing_, same);
  if (refusing_.empty()) next_round_.stop();
}

void X11StuckPaste::remember(const Owner& owner) {
  std::erase_if(silent_, [&](const Owner& o) { return o.selection == owner.selection; });
  silent_.push_back(owner);
}

bool X11StuckPaste::silent(const Owner& owner) const {
  return std::any_of(silent_.begin(), silent_.end(), [&](const Owner& o) {
    return o.selection == owner.selection && o.window == owner.window;
  });
}

void X11StuckPaste::on_responsive_changed(GObject*, GParamSpec*, gpointer data) {
  auto* self = static_cast<X11StuckPaste*>(data);
  self->stop();
  if (webkit_web_view_get_is_web_process_responsive(self->view_) || !self->ensure_reader()) return;
  self->to_ask_ = {"CLIPBOARD", "PRIMARY"};
  self->ask_next();
}

void X11StuckPaste::ask_next() {
  while (!to_ask_.empty()) {
    const Owner owner{to_ask_.front(), reader_->owner(to_ask_.front())};
    to_ask_.erase(to_ask_.begin());
    // No owner: the server itself refuses every conversion.
    if (!owner.window) continue;
    if (silent(owner)) {
      refuse(owner);
      continue;
    }
    reader_->read(owner.selection, "TARGETS", limits::kMaxClipboardTargets,
                  [this, owner](ClipboardValue targets) {
                    if (targets.outcome == ClipboardOutcome::kTimedOut) return found_dead(owner);
                    // One that lists its types may still leave the engine's
                    // own unanswered, which is the first the engine asks for.
                    reader_->read(owner.selection, kPasteTargets.front(),
                                  limits::kMaxClipboardTargets, [this, owner](ClipboardValue own) {
                                    if (own.outcome == ClipboardOutcome::kTimedOut) {
                                      return found_dead(owner);
                                    }
                                    ask_next();
                                  });
                  });
    return;
  }
}

void X11StuckPaste::found_dead(const Owner& owner) {
  // Only an owner that still holds the selection is the one GDK waits for.
  if (reader_->owner(owner.selection) == owner.window) {
    remember(owner);
    refuse(owner);
  }
  ask_next();
}

void X11StuckPaste::refuse(const Owner& owner) {
  if (!requestor_) requestor_ = toolkit_requestor(GTK_WIDGET(view_), *reader_);
  if (!requestor_) return;
  // GDK's own question when the owner took the selection waits too.
  reader_->refuse(requestor_, owner.selection, {"TARGETS"});
  std::erase_if(refusing_, [&](const Owner& o) { return o.selection == owner.selection; });
  refusing_.push_back(owner);
  rounds_left_ = kRounds;
  if (!next_round_.pending()) next_round_.start_idle(&X11StuckPaste::on_refuse, this);
}

gboolean X11StuckPaste::on_refuse(gpointer data) {
  auto* self = static_cast<X11StuckPaste*>(data);
  self->next_round_.fired();
  // An owner that has let go of its selection is GDK's no longer.
  std::erase_if(self->refusing_,
                [self](const Owner& o) { return self->reader_->owner(o.selection) != o.window; });
  for (const auto& owner : self->refusing_) {
    self->reader_->refuse(self->requestor_, owner.selection, kPasteTargets);
  }
  if (!self->refusing_.empty() && --self->rounds_left_ > 0) {
    self->next_round_.start_timeout(kRoundGap, &X11StuckPaste::on_refuse, self);
  }
  return G_SOURCE_REMOVE;
}

void X11StuckPaste::stop() {
  next_round_.stop();
  refusing_.clear();
  to_ask_.clear();
  if (reader_) reader_->cancel();
}

}  // namespace kv::gtk

/*
 * Reads an X11 selection over an xcb connection of its own, without blocking on the selection's
 * owner. read() makes an unseen window, asks the owner to write the value to a property of it and
 * returns; the main loop then passes events through drain() to the handlers, which collect the
 * bytes in State. A value comes whole or, when the owner announces INCR, in pieces. One transfer
 * runs at a time: finish() ends it with an outcome for the callback, while cancel() and
 * destruction drop the callback uncalled.
 */
#include "platform/gtk/window/x11_selection_reader.h"

#include <glib-unix.h>
#include <glib.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

#include "platform/gtk/gobject_ptr.h"
#include "shell/limits.h"

namespace kv::gtk {
namespace {

template <class T>
struct FreeDeleter {
  void operator()(T* p) const { std::free(p); }
};
template <class T>
using XcbReply = std::unique_ptr<T, FreeDeleter<T>>;

// The property of the requestor window that owners write the value to.
constexpr const char* kProperty = "KV_PASTE";

}  // namespace

struct X11SelectionReader::State {
  xcb_connection_t* connection = nullptr;
  xcb_window_t root = XCB_NONE;
  guint watch = 0;  // the connection's file descriptor in the main loop
  // Names already looked up; an atom holds while the connection is open, so entries do not go
  // stale.
  std::map<std::string, xcb_atom_t> atoms;

  // The transfer under way; window is XCB_NONE when there is none.
  xcb_window_t window = XCB_NONE;
  xcb_atom_t selection = XCB_NONE;
  xcb_atom_t target = XCB_NONE;
  bool incremental = false;
  // The most bytes the value may have, all pieces together; `bytes` does not grow past it.
  std::size_t limit = 0;
  std::vector<std::uint8_t> bytes;
  Done done;
  SourceId silence;
  SourceId drain_soon;

  // The order matters: end_transfer() still sends on the connection, and the watch must leave the
  // main loop before its descriptor is closed.
  ~State() {
    end_transfer();
    if (watch) g_source_remove(watch);
    if (connection) xcb_disconnect(connection);
  }

  // The first lookup of a name waits for the server. A failed one gives XCB_NONE and is not kept,
  // so the next call asks again.
  xcb_atom_t atom(const std::string& name) {
    if (const auto found = atoms.find(name); found != atoms.end()) return found->second;
    const auto cookie =
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.c_str());
    const XcbReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr));
    if (!reply) return XCB_NONE;
    atoms.emplace(name, reply->atom);
    return reply->atom;
  }

  // Destroys the requestor window (so that an owner still sending writes to
  // no window) and frees what was kept. Leaves `done` to the caller.
  void end_transfer() {
    silence.stop();
    if (window != XCB_NONE && connection) {
      xcb_destroy_window(connection, window);
      xcb_flush(connection);
    }
    window = XCB_NONE;
    incremental = false;
    std::vector<std::uint8_t>().swap(bytes);
  }

  // The bytes are moved out before end_transfer() drops them, and `done` is cleared before it is
  // called, so the callback may start another read(). drain() uses the connection afterwards, so
  // the callback must not destroy the reader.
  void finish(ClipboardOutcome outcome) {
    ClipboardValue value;
    value.outcome = outcome;
    if (outcome == ClipboardOutcome::kData) value.bytes = std::move(bytes);
    end_transfer();
    if (auto callback = std::exchange(done, nullptr)) callback(std::move(value));
  }

  // Bounds the gap between two pieces, not the whole transfer: each accepted piece starts the wait
  // anew.
  void restart_silence() { silence.start_timeout(limits::kPasteSilence, &State::on_silence, this); }

  static gboolean on_silence(gpointer data) {
    auto* self = static_cast<State*>(data);
    self->silence.fired();
    self->finish(ClipboardOutcome::kTimedOut);
    return G_SOURCE_REMOVE;
  }

  // Takes the property's value, deleting it: in an incremental transfer the
  // deletion is what asks the owner for the next piece. False when the value
  // is past what may still be kept.
  bool take_property(bool& empty, bool& announces_incr, std::uint32_t& announced) {
    // This cannot wrap, as a piece larger than the room is refused before it is stored. The
    // request counts units of 4 bytes, so a room of 10 asks for 3 units, 12 bytes: a value of 11
    // then fails the size test, and one of 13 shows in bytes_after.
    const std::size_t room = limit - bytes.size();
    const auto cookie =
        xcb_get_property(connection, 1, window, atom(kProperty), XCB_GET_PROPERTY_TYPE_ANY, 0,
                         static_cast<std::uint32_t>(room / 4 + 1));
    const XcbReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection, cookie, nullptr));
    empty = true;
    announces_incr = false;
    if (!reply || reply->type == XCB_NONE) return true;
    const auto* value = static_cast<const std::uint8_t*>(xcb_get_property_value(reply.get()));
    const auto units = static_cast<std::size_t>(xcb_get_property_value_length(reply.get()));
    if (reply->type == atom("INCR")) {
      announces_incr = true;
      announced = 0;
      if (units >= 4) std::copy_n(value, 4, reinterpret_cast<std::uint8_t*>(&announced));
      return true;
    }
    const std::size_t size = units;
    empty = size == 0;
    if (reply->bytes_after > 0 || size > room) return false;
    bytes.insert(bytes.end(), value, value + size);
    return true;
  }

  // The owner's first answer. Notices for an earlier window or another selection are passed over,
  // as is a second one once pieces are coming. A property of XCB_NONE means that nobody owns the
  // selection or that the owner refused the target.
  void on_selection_notify(const xcb_selection_notify_event_t& event) {
    if (event.requestor != window || event.selection != selection || incremental) return;
    if (event.property == XCB_NONE) return finish(ClipboardOutcome::kNone);
    bool empty = true;
    bool announces_incr = false;
    std::uint32_t announced = 0;
    if (!take_property(empty, announces_incr, announced)) {
      return finish(ClipboardOutcome::kTooLarge);
    }
    if (!announces_incr) return finish(ClipboardOutcome::kData);
    // The size an incremental owner announces is a lower bound.
    if (announced > limit) return finish(ClipboardOutcome::kTooLarge);
    // take_property() has already deleted the announcement, which lets the owner start; its events
    // are handled only after this returns, with the flag set.
    incremental = true;
    bytes.reserve(announced);
    restart_silence();
  }

  void on_property_notify(const xcb_property_notify_event_t& event) {
    // The owner's first write raises this event too, ahead of its SelectionNotify; `incremental`
    // is still false then, so it is skipped. Deleting the property also raises one, with another
    // state.
    if (!incremental || event.window != window || event.atom != atom(kProperty) ||
        event.state != XCB_PROPERTY_NEW_VALUE) {
      return;
    }
    bool empty = true;
    bool announces_incr = false;
    std::uint32_t announced = 0;
    if (!take_property(empty, announces_incr, announced)) {
      return finish(ClipboardOutcome::kTooLarge);
    }
    // An empty piece ends the transfer.
    if (empty && !announces_incr) return finish(ClipboardOutcome::kData);
    restart_silence();
  }

  // Handles every event the connection holds, those read while waiting for
  // a reply included (the descriptor does not wake for those).
  void drain() {
    while (xcb_generic_event_t* raw = xcb_poll_for_event(connection)) {
      const XcbReply<xcb_generic_event_t> event(raw);
      // The top bit marks events sent by another client, as an owner's SelectionNotify is: 159
      // becomes 31.
      switch (event->response_type & 0x7f) {
        case XCB_SELECTION_NOTIFY:
          on_selection_notify(*reinterpret_cast<xcb_selection_notify_event_t*>(event.get()));
          break;
        case XCB_PROPERTY_NOTIFY:
          on_property_notify(*reinterpret_cast<xcb_property_notify_event_t*>(event.get()));
          break;
        default:
          break;
      }
    }
    // A broken connection brings no more events, so a waiting reader is told now, not at the
    // timeout.
    if (xcb_connection_has_error(connection) && window != XCB_NONE) {
      finish(ClipboardOutcome::kNone);
    }
    xcb_flush(connection);
  }

  static gboolean on_readable(gint, GIOCondition condition, gpointer data) {
    auto* self = static_cast<State*>(data);
    self->drain();
    if ((condition & (G_IO_HUP | G_IO_ERR)) || xcb_connection_has_error(self->connection)) {
      // G_SOURCE_REMOVE drops the source, so the destructor must not remove it a second time.
      self->watch = 0;
      return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
  }

  static gboolean on_drain_soon(gpointer data) {
    auto* self = static_cast<State*>(data);
    self->drain_soon.fired();
    self->drain();
    return G_SOURCE_REMOVE;
  }

  static gboolean on_broken(gpointer data) {
    auto* self = static_cast<State*>(data);
    self->drain_soon.fired();
    self->finish(ClipboardOutcome::kNone);
    return G_SOURCE_REMOVE;
  }
};

std::unique_ptr<X11SelectionReader> X11SelectionReader::connect(const std::string& display_name) {
  auto state = std::make_unique<State>();
  int screen_number = 0;
  state->connection = xcb_connect(display_name.c_str(), &screen_number);
  if (xcb_connection_has_error(state->connection)) return nullptr;
  auto screens = xcb_setup_roots_iterator(xcb_get_setup(state->connection));
  // Display ":0.1" gives screen number 1, so the iterator moves on once, to the second screen.
  for (int i = 0; i < screen_number && screens.rem > 0; ++i) xcb_screen_next(&screens);
  if (screens.rem == 0) return nullptr;
  state->root = screens.data->root;
  // The raw pointer stays valid: the State object keeps its place on the heap while its unique_ptr
  // moves into the reader.
  state->watch = g_unix_fd_add(xcb_get_file_descriptor(state->connection),
                               static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                               &State::on_readable, state.get());
  return std::unique_ptr<X11SelectionReader>(new X11SelectionReader(std::move(state)));
}

X11SelectionReader::X11SelectionReader(std::unique_ptr<State> state) : state_(std::move(state)) {}

X11SelectionReader::~X11SelectionReader() = default;

void X11SelectionReader::cancel() {
  state_->done = nullptr;
  state_->end_transfer();
}

bool X11SelectionReader::usable() const {
  return !xcb_connection_has_error(state_->connection);
}

// A read under way is dropped without its callback. The new callback runs from the main loop,
// never inside this call, which is why even a dead connection is reported through an idle call.
void X11SelectionReader::read(const std::string& selection, const std::string& target,
                              std::size_t limit, Done done) {
  cancel();
  State& s = *state_;
  s.done = std::move(done);
  s.limit = limit;
  if (xcb_connection_has_error(s.connection)) {
    s.drain_soon.start_idle(&State::on_broken, &s);
    return;
  }
  s.selection = s.atom(selection);
  s.target = s.atom(target);
  const xcb_atom_t property = s.atom(kProperty);
  // A new window for each read keeps late answers apart, since those name the earlier requestor.
  // Its event mask is what brings the PropertyNotify events for the pieces.
  s.window = xcb_generate_id(s.connection);
  const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_create_window(s.connection, XCB_COPY_FROM_PARENT, s.window, s.root, 0, 0, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
  xcb_convert_selection(s.connection, s.window, s.selection, s.target, property, XCB_CURRENT_TIME);
  xcb_flush(s.connection);
  s.restart_silence();
  // Events may have been read while the atoms were looked up.
  s.drain_soon.start_idle(&State::on_drain_soon, &s);
}

// `targets` is a raw list of 4-byte atoms; 10 bytes give 2 atoms and the rest is ignored. All
// requests go out before the first reply is awaited, which saves a round trip per atom. Atoms
// without a reply are left out, so positions may not match the input.
std::vector<std::string> X11SelectionReader::atom_names(const std::vector<std::uint8_t>& targets) {
  State& s = *state_;
  std::vector<xcb_get_atom_name_cookie_t> cookies;
  for (std::size_t at = 0; at + 4 <= targets.size(); at += 4) {
    xcb_atom_t atom = XCB_NONE;
    std::copy_n(targets.data() + at, 4, reinterpret_cast<std::uint8_t*>(&atom));
    cookies.push_back(xcb_get_atom_name(s.connection, atom));
  }
  std::vector<std::string> names;
  for (const auto cookie : cookies) {
    const XcbReply<xcb_get_atom_name_reply_t> reply(
        xcb_get_atom_name_reply(s.connection, cookie, nullptr));
    if (!reply) continue;
    names.emplace_back(xcb_get_atom_name_name(reply.get()),
                       static_cast<std::size_t>(xcb_get_atom_name_name_length(reply.get())));
  }
  return names;
}

// XCB_NONE stands both for a selection without an owner and for a failed request.
std::uint32_t X11SelectionReader::owner(const std::string& selection) {
  State& s = *state_;
  const auto cookie = xcb_get_selection_owner(s.connection, s.atom(selection));
  const XcbReply<xcb_get_selection_owner_reply_t> reply(
      xcb_get_selection_owner_reply(s.connection, cookie, nullptr));
  return reply ? reply->owner : XCB_NONE;
}

// The property is another client's, so it is read without deletion and its type, format and length
// are checked before 4 bytes are copied.
std::uint32_t X11SelectionReader::client_leader(std::uint32_t window) {
  State& s = *state_;
  const auto cookie =
      xcb_get_property(s.connection, 0, window, s.atom("WM_CLIENT_LEADER"), XCB_ATOM_WINDOW, 0, 1);
  const XcbReply<xcb_get_property_reply_t> reply(
      xcb_get_property_reply(s.connection, cookie, nullptr));
  if (!reply || reply->type != XCB_ATOM_WINDOW || reply->format != 32 ||
      xcb_get_property_value_length(reply.get()) < 4) {
    return XCB_NONE;
  }
  xcb_window_t leader = XCB_NONE;
  std::copy_n(static_cast<const std::uint8_t*>(xcb_get_property_value(reply.get())), 4,
              reinterpret_cast<std::uint8_t*>(&leader));
  return leader;
}

// Answers the requestor as an owner that cannot convert would, once for each target: a property of
// XCB_NONE is the mark that on_selection_notify() itself takes as a refusal.
void X11SelectionReader::refuse(std::uint32_t requestor, const std::string& selection,
                                const std::vector<std::string>& targets) {
  State& s = *state_;
  const xcb_atom_t selection_atom = s.atom(selection);
  for (const auto& target : targets) {
    xcb_selection_notify_event_t event = {};
    event.response_type = XCB_SELECTION_NOTIFY;
    event.time = XCB_CURRENT_TIME;
    event.requestor = requestor;
    event.selection = selection_atom;
    event.target = s.atom(target);
    event.property = XCB_NONE;
    // A SelectionNotify goes to the client that made the window, whatever
    // the mask. The wire form of an event is 32 bytes, more than the struct.
    std::array<char, 32> wire = {};
    std::memcpy(wire.data(), &event, sizeof event);
    xcb_send_event(s.connection, 0, requestor, XCB_EVENT_MASK_NO_EVENT, wire.data());
  }
  xcb_flush(s.connection);
}

}  // namespace kv::gtk

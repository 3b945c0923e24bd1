// Handing a start over to the instance that is already running.
//
// GApplication's own hand-over sends its message without waiting for an
// answer: when the running instance quits between the check and the send, or
// never answers, the links are lost. This one asks the instance that owns the
// application's name on the session bus to open the links (or, without
// links, to activate) and waits for its answer, so that the caller knows
// whether to start the program itself instead.
//
// GIO only: the launcher, which must stay light, compiles this file too.
#pragma once

#include <gio/gio.h>

#include <string>
#include <vector>

namespace kv::gtk {

// How long a running instance may take to answer. Its answer normally comes
// within milliseconds; a running instance still starting up answers once its
// window exists.
inline constexpr int kHandoverTimeoutMs = 3000;

enum class Handover {
  kTaken,       // the running instance answered: it has the links
  kNoInstance,  // nobody owns the name (any more)
  kNoAnswer,    // an owner did not answer in time, or answered with an error
  kNoBus,       // no session bus: nobody to hand over to
};

// The object path GApplication exports for `id` ("com.example.App" →
// "/com/example/App", "-" → "_").
std::string application_object_path(const std::string& id);

// Asks the owner of `id` on `bus` to open `links` (to activate when there are
// none) and waits up to `timeout_ms` for its answer.
Handover hand_over(GDBusConnection* bus, const std::string& id,
                   const std::vector<std::string>& links, int timeout_ms = kHandoverTimeoutMs);

// What every start does first, the launcher and the windowed program alike:
// hands `links` to the instance running as `id` on the session bus. Anything
// but kTaken leaves the caller to show them itself, so a link is never lost.
Handover hand_over_to_running_instance(const std::string& id,
                                       const std::vector<std::string>& links);

// The hand-over's own trace, which says where each start's links went. Off
// unless GLib's switch for debug messages names the domain
// (G_MESSAGES_DEBUG=kv-handover): the program otherwise writes no log.
inline constexpr const char* kHandoverLogDomain = "kv-handover";
void trace_handover(const char* format, ...) G_GNUC_PRINTF(1, 2);
const char* handover_name(Handover handed);

}  // namespace kv::gtk

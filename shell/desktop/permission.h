// Whether a page may have what it asks the engine for: the one decision
// behind every permission request and permission query of a web view.
//
// Who asks is the document that runs in the view, known only once its load
// is committed: while a new load is under way the view's address already
// names the page being loaded, which may be of another origin than the
// document still running, so nothing is granted then.
#pragma once

#include <optional>
#include <string>

#include "shell/desktop/notification_decisions.h"

namespace kv::permission {

enum class Kind {
  kNotifications,
  kCamera,
  kMicrophone,
  kCameraAndMicrophone,
  kOther,  // anything else the engine asks about (pointer lock, …)
};

enum class Verdict {
  kAllow,
  kDeny,
  kAsk,            // the user answers in a prompt that names the origin
  kEngineDefault,  // left to the engine's own default, as before any handler
};

struct Request {
  Kind kind = Kind::kOther;
  // The origin of the committed top-level document; nothing while a load is
  // provisional or before the first document.
  std::optional<std::string> document_origin;
  // The service's origin: the only origin whose notification answers are
  // asked for and kept.
  std::string service_origin;
  // The stored answer for the service's origin, if any.
  std::optional<NotificationDecision> stored;
};

Verdict decide(const Request& request);

// What a page's permission query reads for `request`: the stored answer, or
// "prompt" when it would be asked. A query never opens a prompt.
enum class QueryState { kGranted, kDenied, kPrompt };
QueryState query_state(const Request& request);

}  // namespace kv::permission

#include "shell/desktop/permission.h"

namespace kv::permission {

Verdict decide(const Request& request) {
  if (request.kind == Kind::kOther) return Verdict::kEngineDefault;
  // No committed document, or one whose origin cannot be named: nobody to
  // grant anything to, and no origin a prompt could truthfully show.
  if (!request.document_origin || request.document_origin->empty() ||
      *request.document_origin == "null") {
    return Verdict::kDeny;
  }
  switch (request.kind) {
    case Kind::kNotifications:
      // Only the service's own pages are asked, and only its answer is kept.
      if (request.service_origin.empty() || *request.document_origin != request.service_origin) {
        return Verdict::kDeny;
      }
      if (!request.stored) return Verdict::kAsk;
      return *request.stored == NotificationDecision::kAllow ? Verdict::kAllow : Verdict::kDeny;
    case Kind::kCamera:
    case Kind::kMicrophone:
    case Kind::kCameraAndMicrophone:
      // Devices are asked for every time, by whichever page shows.
      return Verdict::kAsk;
    case Kind::kOther:
      break;
  }
  return Verdict::kEngineDefault;
}

QueryState query_state(const Request& request) {
  switch (decide(request)) {
    case Verdict::kAllow:
      return QueryState::kGranted;
    case Verdict::kAsk:
      return QueryState::kPrompt;
    case Verdict::kDeny:
    case Verdict::kEngineDefault:
      break;
  }
  return QueryState::kDenied;
}

}  // namespace kv::permission

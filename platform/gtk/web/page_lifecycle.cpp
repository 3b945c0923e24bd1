/*
 * Tracks a web view's load events and keeps the address and origin of the last committed document.
 * A start marks the state provisional, a commit replaces address and origin, and a finish without
 * a commit can bring the old document back. Observers are told after the state has changed, so
 * they read the new one.
 */
#include "platform/gtk/web/page_lifecycle.h"

#include <utility>

#include "base/url.h"

namespace kv::gtk {

std::string origin_of_address(const char* uri) {
  if (!uri || !*uri) return "null";
  auto url = Url::parse(uri);
  return url ? url->origin() : "null";
}

std::optional<std::string> PageLifecycle::document_origin() const {
  if (state_.provisional || state_.error_page) return std::nullopt;
  // `provisional` starts out true and first turns false at a commit, so the initial empty origin
  // is not handed out.
  return state_.origin;
}

std::optional<std::string> PageLifecycle::shown_origin() const {
  if (state_.provisional) return std::nullopt;
  return state_.origin;
}

void PageLifecycle::load_changed(WebKitLoadEvent event, const char* uri) {
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      state_.provisional = true;
      committed_since_start_ = false;
      // One start uses up the request: the load after the error page counts as an ordinary page
      // again.
      loading_error_page_ = std::exchange(error_page_requested_, false);
      tell(PageEvent::kLeaving);
      break;
    case WEBKIT_LOAD_REDIRECTED:
      break;
    case WEBKIT_LOAD_COMMITTED:
      state_.uri = uri ? uri : "";
      state_.origin = origin_of_address(uri);
      state_.provisional = false;
      state_.error_page = loading_error_page_;
      committed_since_start_ = true;
      tell(PageEvent::kCommitted);
      break;
    case WEBKIT_LOAD_FINISHED:
      // A load that failed or was stopped before its commit leaves the old
      // document running, under its own origin.
      if (!committed_since_start_ && !state_.uri.empty()) state_.provisional = false;
      committed_since_start_ = true;
      tell(PageEvent::kFinished);
      break;
  }
}

void PageLifecycle::process_ended() {
  // Nothing runs until the reload commits a new document.
  state_.provisional = true;
  committed_since_start_ = false;
  tell(PageEvent::kProcessEnded);
}

void PageLifecycle::tell(PageEvent event) {
  for (const auto& observer : observers_) observer(event, state_);
}

}  // namespace kv::gtk

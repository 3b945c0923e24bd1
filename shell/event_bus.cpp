#include "shell/event_bus.h"

#include <algorithm>

#include "shell/limits.h"

namespace kv {

bool is_valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '/' || c == ':' || c == '_';
  });
}

void EventBus::set_page_delivery(PageDelivery delivery) {
  std::lock_guard lock(pages_mutex_);
  page_delivery_ = std::move(delivery);
}

uint32_t EventBus::listen(std::string event, EventHandler handler) {
  std::lock_guard lock(native_mutex_);
  const uint32_t id = next_id_++;
  if (ended_) return id;
  native_.emplace(id, std::make_pair(std::move(event), std::move(handler)));
  return id;
}

void EventBus::unlisten(uint32_t id) {
  std::lock_guard lock(native_mutex_);
  native_.erase(id);
}

void EventBus::end_run() {
  // Destroyed with no lock held: a handler's captures may run code of
  // their own when they go.
  std::map<uint32_t, std::pair<std::string, EventHandler>> native;
  {
    std::lock_guard lock(native_mutex_);
    ended_ = true;
    native.swap(native_);
  }
  std::lock_guard lock(pages_mutex_);
  pages_.clear();
}

EventBus::PageListen EventBus::listen_page(const std::string& webview, const std::string& event,
                                           uint32_t id, std::optional<uint64_t> document) {
  std::lock_guard lock(pages_mutex_);
  if (document) {
    auto current = documents_.find(webview);
    if ((current == documents_.end() ? 0 : current->second) != *document) {
      return PageListen::kDocumentGone;
    }
  }
  auto& events = pages_[webview];
  if (auto known = events.find(event); known != events.end()) {
    if (std::find(known->second.begin(), known->second.end(), id) != known->second.end()) {
      return PageListen::kAdded;
    }
  }
  std::size_t held = 0;
  for (const auto& [name, ids] : events) held += ids.size();
  if (held >= limits::kMaxPageListeners) return PageListen::kTooMany;
  events[event].push_back(id);
  return PageListen::kAdded;
}

void EventBus::unlisten_page(const std::string& webview, const std::string& event, uint32_t id) {
  std::lock_guard lock(pages_mutex_);
  auto view = pages_.find(webview);
  if (view == pages_.end()) return;
  auto listeners = view->second.find(event);
  if (listeners == view->second.end()) return;
  std::erase(listeners->second, id);
  if (listeners->second.empty()) view->second.erase(listeners);
}

void EventBus::forget_page(const std::string& webview) {
  std::lock_guard lock(pages_mutex_);
  pages_.erase(webview);
}

void EventBus::new_document(const std::string& webview) {
  std::lock_guard lock(pages_mutex_);
  pages_.erase(webview);
  ++documents_[webview];
}

uint64_t EventBus::document(const std::string& webview) const {
  std::lock_guard lock(pages_mutex_);
  auto it = documents_.find(webview);
  return it == documents_.end() ? 0 : it->second;
}

bool EventBus::page_listens(const std::string& webview, const std::string& event) const {
  std::lock_guard lock(pages_mutex_);
  auto view = pages_.find(webview);
  return view != pages_.end() && view->second.contains(event);
}

Result<void> EventBus::emit(const std::string& name, const std::string& payload) {
  return emit_impl(nullptr, name, payload);
}

Result<void> EventBus::emit_to(const std::string& webview, const std::string& name,
                               const std::string& payload) {
  return emit_impl(&webview, name, payload);
}

Result<void> EventBus::emit_impl(const std::string* only_webview, const std::string& name,
                                 const std::string& payload) {
  if (!is_valid_event_name(name)) {
    return make_error(
        "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`");
  }
  const Event event{name, payload};
  {
    std::lock_guard lock(pages_mutex_);
    if (page_delivery_) {
      for (const auto& [webview, events] : pages_) {
        if (only_webview && webview != *only_webview) continue;
        auto listeners = events.find(name);
        if (listeners != events.end()) page_delivery_(webview, event, listeners->second);
      }
    }
  }
  std::vector<EventHandler> handlers;
  {
    std::lock_guard lock(native_mutex_);
    for (const auto& [id, entry] : native_) {
      if (entry.first == name) handlers.push_back(entry.second);
    }
  }
  for (const auto& handler : handlers) handler(event);
  return success();
}

}  // namespace kv

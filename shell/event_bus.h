// The application's event bus: native subscribers for the application as a
// whole, and the listeners that pages registered through the bridge.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace kv {

struct Event {
  std::string name;
  std::string payload;  // JSON text
};

using EventHandler = std::function<void(const Event&)>;

// Event names are plain identifiers so that they can be written into page
// scripts and matched byte for byte.
bool is_valid_event_name(std::string_view name);

class EventBus {
 public:
  // Hands one page its events: the web view label and the dispatch record's
  // listener ids. Called with the web-view collection's lock held.
  using PageDelivery = std::function<void(const std::string& webview, const Event& event,
                                          const std::vector<uint32_t>& listener_ids)>;

  void set_page_delivery(PageDelivery delivery);

  uint32_t listen(std::string event, EventHandler handler);
  void unlisten(uint32_t id);
  // The run is over: every subscriber goes, native and page alike, and
  // later listen() calls keep nothing. Native subscribers usually hold a
  // handle to the application that owns this bus, so keeping them would
  // keep the application alive after its run.
  void end_run();

  // A page's listener, keyed by the id that the page chose. With `document`
  // given, only while that document is still the web view's current one.
  // A web view's pages hold at most limits::kMaxPageListeners at once.
  enum class PageListen { kAdded, kDocumentGone, kTooMany };
  PageListen listen_page(const std::string& webview, const std::string& event, uint32_t id,
                         std::optional<uint64_t> document = std::nullopt);
  void unlisten_page(const std::string& webview, const std::string& event, uint32_t id);
  void forget_page(const std::string& webview);
  // The web view committed a new top-level document: the earlier document's
  // listeners go with it, and document() moves on.
  void new_document(const std::string& webview);
  // The current document of a web view: a number that changes with each
  // new document, so that work started for one can tell it is gone.
  uint64_t document(const std::string& webview) const;
  bool page_listens(const std::string& webview, const std::string& event) const;

  // First the pages, then native subscribers on the caller's thread with no
  // lock held, so that a subscriber may use the bus or look up web views.
  Result<void> emit(const std::string& name, const std::string& payload);
  // Only to the pages of one web view, and native subscribers.
  Result<void> emit_to(const std::string& webview, const std::string& name,
                       const std::string& payload);

 private:
  Result<void> emit_impl(const std::string* only_webview, const std::string& name,
                         const std::string& payload);

  mutable std::mutex native_mutex_;
  uint32_t next_id_ = 1;
  bool ended_ = false;
  std::map<uint32_t, std::pair<std::string, EventHandler>> native_;

  // The web-view collection's side of the bus.
  mutable std::mutex pages_mutex_;
  PageDelivery page_delivery_;
  // webview -> event -> listener ids in registration order
  std::map<std::string, std::map<std::string, std::vector<uint32_t>>> pages_;
  std::map<std::string, uint64_t> documents_;
};

}  // namespace kv

// The native end of the command bridge: the two transports by which a page
// calls commands, the call gate that every call passes before any command
// runs, and the delivery of events to pages.
//
// What the platform layer calls (all on the main thread):
//
//   // One request of the IPC scheme ("kvipc"). `read_body(max)` reads at
//   // most `max` bytes of the request body and stops; it is called only for
//   // a call that goes to a plugin command (WebKit crashes when the body of
//   // a page's Blob upload is read).
//   kv::IpcRequest request{method, path, headers, labels,
//                          [req](std::size_t max) { return read_body(req, max); }};
//   kv::handle_ipc_request(app, std::move(request), [req](kv::IpcResponse r) {
//     finish(req, r);  // status, reason, headers (Content-Type among them), body
//   });
//   // `respond` runs once on the main thread, a dropped call included
//   // (finished with nothing in it), or never when the application is
//   // going away: keep a reference on the request only inside it.
//
//   // A text that the isolated world's script forwarded from the page's
//   // native message channel object, with the address of the document that
//   // posted it (as the isolated world saw it) and the address of the
//   // document that the web view has committed.
//   kv::handle_channel_message(app, text, labels, sender_url, document_url);
//
//   // A new top-level document was committed in a web view: its page
//   // subscriptions are cleared, and replies for the earlier one dropped.
//   app.events().new_document(webview_label);
//
//   // The page scripts: WebViewSetup::page_scripts already starts with the
//   // bridge's own (shell/page_scripts.h; the builder puts them there). The
//   // isolated world kChannelWorld ("kv-bridge") gets channel_world_script(),
//   // with the message handler kChannelHandler ("kvipc") registered in it.
//
// The shell installs the event delivery itself: it evaluates scripts in pages
// through Backend::evaluate_script.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "policy/caller_origin.h"
#include "shell/config.h"
#include "shell/line_throttle.h"
#include "shell/worker_pool.h"

namespace kv {

class AppHandle;
class Backend;
class EventBus;

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// The value of the first header named `name`, compared without regard to
// case; nullptr when there is none.
const std::string* find_header(const HeaderList& headers, std::string_view name);

struct WebViewLabels {
  std::string window;
  std::string webview;
  // The web view's document that the call came from (EventBus::document);
  // replies and subscriptions for a document that is gone are dropped.
  uint64_t document = 0;
};

struct IpcRequest {
  std::string method;
  std::string path;  // "/plugin%3Aapp%7Cversion"
  HeaderList headers;
  WebViewLabels labels;
  // Reads at most `max_bytes` bytes of the body and stops there.
  std::function<Result<std::string>(std::size_t max_bytes)> read_body;
};

struct IpcResponse {
  int status = 200;
  std::string reason = "OK";
  HeaderList headers;  // Content-Type included, when there is a body type
  std::string content_type;
  std::string body;
};

using IpcRespond = std::function<void(IpcResponse)>;

// The bridge's state, owned by the application core: the invoke key, what
// counts as a local page, and the workers that run commands.
class Bridge {
 public:
  static constexpr std::size_t kWorkers = 2;

  Bridge(const CompiledConfig& config, std::string invoke_key);

  const std::string& invoke_key() const { return invoke_key_; }
  const OriginContext& origins() const { return origins_; }
  WorkerPool& workers() { return workers_; }

  // Writes the standard-error line for a call with a wrong invoke key,
  // unless too many came lately.
  void report_wrong_key(std::string_view command);

 private:
  std::string invoke_key_;
  OriginContext origins_;
  LineThrottle wrong_key_lines_;
  WorkerPool workers_;
};

void handle_ipc_request(const AppHandle& app, IpcRequest request, IpcRespond respond);

void handle_channel_message(const AppHandle& app, std::string_view text,
                            const WebViewLabels& labels, std::string_view sender_url,
                            std::string_view document_url);

// Makes `events` hand pages their events by evaluating the dispatch script
// in the web view, on the main thread.
void install_page_delivery(EventBus& events, Backend& backend);

// `window.__KV_DISPATCH__({...})` for one event and the page's listener ids.
std::string event_dispatch_script(std::string_view event, std::string_view payload_json,
                                  const std::vector<uint32_t>& listener_ids);

}  // namespace kv

#include "platform/gtk/web/content_filter.h"

#include <string>

#include "platform/gtk/gobject_ptr.h"
#include "shell/own_origin.h"

namespace kv::gtk {
namespace {

// The store keeps the compiled rules under this id: new rules need a new id.
constexpr const char* kFilterId = "kv-iframe-ipc-v2";
// Frames reach neither the IPC scheme nor, inside a page of another origin,
// the shell's own pages: WebKit applies neither frame-ancestors nor
// X-Frame-Options to custom-scheme answers, and a frame of the shell's page
// in a foreign page could be clickjacked. Top-level navigation to the
// shell's pages stays allowed.
const std::string& rules() {
  static const std::string text =
      R"([{"trigger":{"url-filter":"^)" + std::string(kIpcScheme) +
      R"(:","load-context":["child-frame"]},"action":{"type":"block"}},)"
      R"({"trigger":{"url-filter":"^)" +
      std::string(kAssetScheme) + R"(:","load-context":["child-frame"],"unless-top-url":["^)" +
      std::string(kOwnOrigin) + R"(/"]},"action":{"type":"block"}}])";
  return text;
}

using ContentManagerRef = GObjectPtr<WebKitUserContentManager>;
using FilterPtr = GLibPtr<WebKitUserContentFilter, webkit_user_content_filter_unref>;

// Each step of the asynchronous load-or-save holds a reference to the
// manager as its callback data, so that a window closed meanwhile leaves
// nothing dangling.
void on_saved(GObject* store, GAsyncResult* result, gpointer data) {
  const auto manager = ContentManagerRef::adopt(static_cast<WebKitUserContentManager*>(data));
  const auto filter = FilterPtr::adopt(webkit_user_content_filter_store_save_finish(
      WEBKIT_USER_CONTENT_FILTER_STORE(store), result, nullptr));
  if (filter) webkit_user_content_manager_add_filter(manager.get(), filter.get());
}

void on_loaded(GObject* store, GAsyncResult* result, gpointer data) {
  auto manager = ContentManagerRef::adopt(static_cast<WebKitUserContentManager*>(data));
  auto* filter_store = WEBKIT_USER_CONTENT_FILTER_STORE(store);
  const auto filter =
      FilterPtr::adopt(webkit_user_content_filter_store_load_finish(filter_store, result, nullptr));
  if (filter) {
    webkit_user_content_manager_add_filter(manager.get(), filter.get());
    return;
  }
  const auto source = GBytesPtr::adopt(g_bytes_new_static(rules().data(), rules().size()));
  webkit_user_content_filter_store_save(filter_store, kFilterId, source.get(), nullptr, on_saved,
                                        manager.release());
}

}  // namespace

void add_iframe_ipc_filter(WebKitUserContentManager* manager, WebKitUserContentFilterStore* store) {
  webkit_user_content_filter_store_load(store, kFilterId, nullptr, on_loaded,
                                        ContentManagerRef::retain(manager).release());
}

}  // namespace kv::gtk

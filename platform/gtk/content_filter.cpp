#include "platform/gtk/content_filter.h"

#include <cstring>

#include "platform/gtk/gobject_ptr.h"

namespace kv::gtk {
namespace {

constexpr const char* kFilterId = "kv-iframe-ipc-v2";
// Frames reach neither the IPC scheme nor, inside a page of another origin,
// the shell's own pages: WebKit applies neither frame-ancestors nor
// X-Frame-Options to custom-scheme answers, and a frame of the shell's page
// in a foreign page could be clickjacked. Top-level navigation to the
// shell's pages stays allowed.
constexpr const char* kRules =
    R"([{"trigger":{"url-filter":"^kvipc:","load-context":["child-frame"]},)"
    R"("action":{"type":"block"}},)"
    R"({"trigger":{"url-filter":"^kvapp:","load-context":["child-frame"],)"
    R"("unless-top-url":["^kvapp://localhost/"]},"action":{"type":"block"}}])";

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
  const auto source = GBytesPtr::adopt(g_bytes_new_static(kRules, strlen(kRules)));
  webkit_user_content_filter_store_save(filter_store, kFilterId, source.get(), nullptr, on_saved,
                                        manager.release());
}

}  // namespace

void add_iframe_ipc_filter(WebKitUserContentManager* manager, const std::string& identifier) {
  // Kept for the life of the process: every window's manager loads from it.
  static WebKitUserContentFilterStore* store = [&] {
    const auto path = GCharPtr::adopt(
        g_build_filename(g_get_user_cache_dir(), identifier.c_str(), "content-filters", nullptr));
    return webkit_user_content_filter_store_new(path.get());
  }();
  webkit_user_content_filter_store_load(store, kFilterId, nullptr, on_loaded,
                                        ContentManagerRef::retain(manager).release());
}

}  // namespace kv::gtk

#include "platform/gtk/content_filter.h"

#include <cstring>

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

void add_to(gpointer data, WebKitUserContentFilter* filter) {
  auto* manager = static_cast<WebKitUserContentManager*>(data);
  webkit_user_content_manager_add_filter(manager, filter);
  webkit_user_content_filter_unref(filter);
  g_object_unref(manager);
}

void on_saved(GObject* store, GAsyncResult* result, gpointer data) {
  WebKitUserContentFilter* filter = webkit_user_content_filter_store_save_finish(
      WEBKIT_USER_CONTENT_FILTER_STORE(store), result, nullptr);
  if (!filter) {
    g_object_unref(data);
    return;
  }
  add_to(data, filter);
}

void on_loaded(GObject* store, GAsyncResult* result, gpointer data) {
  auto* filter_store = WEBKIT_USER_CONTENT_FILTER_STORE(store);
  WebKitUserContentFilter* filter =
      webkit_user_content_filter_store_load_finish(filter_store, result, nullptr);
  if (filter) {
    add_to(data, filter);
    return;
  }
  GBytes* source = g_bytes_new_static(kRules, strlen(kRules));
  webkit_user_content_filter_store_save(filter_store, kFilterId, source, nullptr, on_saved, data);
  g_bytes_unref(source);
}

}  // namespace

void add_iframe_ipc_filter(WebKitUserContentManager* manager, const std::string& identifier) {
  static WebKitUserContentFilterStore* store = [&] {
    char* path =
        g_build_filename(g_get_user_cache_dir(), identifier.c_str(), "content-filters", nullptr);
    auto* s = webkit_user_content_filter_store_new(path);
    g_free(path);
    return s;
  }();
  webkit_user_content_filter_store_load(store, kFilterId, nullptr, on_loaded,
                                        g_object_ref(manager));
}

}  // namespace kv::gtk

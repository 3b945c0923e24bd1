#include "platform/gtk/web/network_session.h"

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/signals.h"
#include "platform/gtk/window/notice_bar.h"

namespace kv::gtk {
namespace {

GObjectPtr<WebKitNetworkSession>& session_slot() {
  static GObjectPtr<WebKitNetworkSession> session;
  return session;
}

void cancel_download(WebKitNetworkSession*, WebKitDownload* download, gpointer) {
  // Links with a download attribute reach only this hook; nothing is saved.
  webkit_download_cancel(download);
  // The view's notice bar tells a user who clicked for it.
  if (NoticeBar* notices = NoticeBar::of(webkit_download_get_web_view(download))) {
    notices->download_cancelled(download);
  }
}

std::string folder(const char* base, const std::string& identifier) {
  return GCharPtr::adopt(g_build_filename(base, identifier.c_str(), nullptr)).get();
}

}  // namespace

WebKitNetworkSession* shared_network_session(const std::string& identifier) {
  auto& slot = session_slot();
  if (!slot) {
    const std::string data_dir = folder(g_get_user_data_dir(), identifier);
    const std::string cache_dir = folder(g_get_user_cache_dir(), identifier);
    slot = GObjectPtr<WebKitNetworkSession>::adopt(
        webkit_network_session_new(data_dir.c_str(), cache_dir.c_str()));
    // A session with data folders alone keeps cookies in memory only.
    const auto cookies =
        GCharPtr::adopt(g_build_filename(data_dir.c_str(), "cookies.sqlite", nullptr));
    webkit_cookie_manager_set_persistent_storage(
        webkit_network_session_get_cookie_manager(slot.get()), cookies.get(),
        WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    // No data: nothing the handler uses can go before the session does. The
    // session keeps the connection, for as long as it lives.
    g_object_set_data_full(
        G_OBJECT(slot.get()), "kv-download-started",
        new SignalConnection(
            connect(slot.get(), signal::kDownloadStarted, &cancel_download, nullptr)),
        [](gpointer connection) { delete static_cast<SignalConnection*>(connection); });
  }
  return slot.get();
}

void release_network_session() {
  session_slot().reset();
}

}  // namespace kv::gtk

#include "platform/gtk/web/network_session.h"

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/signals.h"
#include "platform/gtk/window/notice_bar.h"

namespace kv::gtk {
namespace {

void cancel_download(WebKitNetworkSession*, WebKitDownload* download, gpointer) {
  // Links with a download attribute reach only this hook; nothing is saved.
  webkit_download_cancel(download);
  // The view's notice bar tells a user who clicked for it.
  if (NoticeBar* notices = NoticeBar::of(webkit_download_get_web_view(download))) {
    notices->download_cancelled(download);
  }
}

}  // namespace

NetworkSession make_network_session(const AppFolders& folders) {
  NetworkSession made;
  made.session = GObjectPtr<WebKitNetworkSession>::adopt(
      webkit_network_session_new(folders.data.c_str(), folders.cache.c_str()));
  // A session with data folders alone keeps cookies in memory only.
  const std::string cookies = file_in(folders.data, "cookies.sqlite");
  webkit_cookie_manager_set_persistent_storage(
      webkit_network_session_get_cookie_manager(made.session.get()), cookies.c_str(),
      WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  made.downloads = connect(made.session.get(), signal::kDownloadStarted, &cancel_download, nullptr);
  return made;
}

}  // namespace kv::gtk

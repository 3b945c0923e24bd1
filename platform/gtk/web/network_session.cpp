#include "platform/gtk/web/network_session.h"

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/signals.h"

namespace kv::gtk {
namespace {

void cancel_download(WebKitNetworkSession*, WebKitDownload* download, gpointer data) {
  // Links with a download attribute reach only this hook; nothing is saved.
  webkit_download_cancel(download);
  // The window of the view that asked tells a user who clicked for it.
  const auto& cancelled = *static_cast<const DownloadCancelled*>(data);
  if (cancelled) cancelled(download);
}

}  // namespace

NetworkSession make_network_session(const AppFolders& folders, DownloadCancelled cancelled) {
  NetworkSession made;
  made.session = GObjectPtr<WebKitNetworkSession>::adopt(
      webkit_network_session_new(folders.data.c_str(), folders.cache.c_str()));
  // A session with data folders alone keeps cookies in memory only.
  const std::string cookies = file_in(folders.data, "cookies.sqlite");
  webkit_cookie_manager_set_persistent_storage(
      webkit_network_session_get_cookie_manager(made.session.get()), cookies.c_str(),
      WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  made.cancelled = std::make_unique<DownloadCancelled>(std::move(cancelled));
  made.downloads = cancel_downloads(made.session.get(), made.cancelled.get());
  return made;
}

SignalConnection cancel_downloads(WebKitNetworkSession* session, DownloadCancelled* cancelled) {
  return connect(session, signal::kDownloadStarted, &cancel_download, cancelled);
}

}  // namespace kv::gtk

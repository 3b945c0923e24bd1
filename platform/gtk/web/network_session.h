// The web views' persistent website data: cookies, local storage, caches.
#pragma once

#include <webkit/webkit.h>

#include <functional>
#include <memory>

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/stored_files.h"

namespace kv::gtk {

// Hears of each download the session cancelled; the download names the web
// view that asked for it.
using DownloadCancelled = std::function<void(WebKitDownload*)>;

// The program's session, kept in its data and cache folders, with the
// cookies in a file of their own. Downloads are cancelled as they start: the
// program saves no file. One per program (the desktop's owner keeps it);
// releasing it at shutdown lets WebKit write out what the pages stored.
struct NetworkSession {
  GObjectPtr<WebKitNetworkSession> session;
  std::unique_ptr<DownloadCancelled> cancelled;  // the download handler's data
  SignalConnection downloads;
};
NetworkSession make_network_session(const AppFolders& folders, DownloadCancelled cancelled);

// Cancels every download of `session` as it starts and tells `cancelled`,
// which must outlive the connection: a private window's view has a session
// of its own, and saves no file either.
SignalConnection cancel_downloads(WebKitNetworkSession* session, DownloadCancelled* cancelled);

}  // namespace kv::gtk

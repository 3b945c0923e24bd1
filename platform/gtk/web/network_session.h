// The web views' persistent website data: cookies, local storage, caches.
#pragma once

#include <webkit/webkit.h>

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/stored_files.h"

namespace kv::gtk {

// The program's session, kept in its data and cache folders, with the
// cookies in a file of their own. Downloads are cancelled as they start: the
// program saves no file. One per program (the desktop's owner keeps it);
// releasing it at shutdown lets WebKit write out what the pages stored.
struct NetworkSession {
  GObjectPtr<WebKitNetworkSession> session;
  SignalConnection downloads;
};
NetworkSession make_network_session(const AppFolders& folders);

}  // namespace kv::gtk

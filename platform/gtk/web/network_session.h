// The web views' persistent website data: cookies, local storage, caches.
#pragma once

#include <webkit/webkit.h>

#include <string>

namespace kv::gtk {

// One session per process, kept under the XDG data and cache homes in a
// folder named after `identifier`. Downloads are cancelled as they start: the
// program saves no file.
WebKitNetworkSession* shared_network_session(const std::string& identifier);

// Releases the shared session (at shutdown), so that WebKit writes out what
// the pages stored.
void release_network_session();

}  // namespace kv::gtk

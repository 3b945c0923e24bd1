// The two private URL schemes of the web views: the shell's own origin
// ("kvapp://localhost/", the embedded assets) and the IPC scheme ("kvipc").
#pragma once

#include <webkit/webkit.h>

#include <functional>
#include <string>

namespace kv {
struct Assets;
}

namespace kv::gtk {

inline constexpr const char* kAssetScheme = "kvapp";
inline constexpr const char* kIpcScheme = "kvipc";

// Handles one request of the IPC scheme; takes its own reference if it
// answers later.
using IpcHandler = std::function<void(WebKitURISchemeRequest* request)>;

// Registers both schemes with the default web context, once per process.
void register_schemes(const Assets* assets, IpcHandler ipc);

}  // namespace kv::gtk

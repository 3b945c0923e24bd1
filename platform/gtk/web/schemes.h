// Serves the two private URL schemes of the web views (shell/own_origin.h):
// the shell's own origin with the embedded assets, and the IPC scheme.
#pragma once

#include <webkit/webkit.h>

#include <functional>
#include <string>

#include "shell/own_origin.h"

namespace kv {
struct Assets;
}

namespace kv::gtk {

// Handles one request of the IPC scheme; takes its own reference if it
// answers later.
using IpcHandler = std::function<void(WebKitURISchemeRequest* request)>;

// Registers both schemes with the default web context, once per process.
void register_schemes(const Assets* assets, IpcHandler ipc);

}  // namespace kv::gtk

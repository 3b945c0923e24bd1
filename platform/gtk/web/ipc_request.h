// Turns a request of the IPC scheme into the shell's portable form, and its
// answer back into a WebKit response.
#pragma once

#include <webkit/webkit.h>

#include "shell/bridge/bridge.h"

namespace kv::gtk {

// The request's method, path and headers, with a body reader that reads
// the body only when called, and then no more than it is asked for: reading
// the body of a page's Blob upload crashes WebKit, so only calls that go to
// a plugin command may read it.
IpcRequest to_ipc_request(WebKitURISchemeRequest* request, const WebViewLabels& labels);

// Finishes `request` with `response`. Main thread.
void finish_ipc_request(WebKitURISchemeRequest* request, const IpcResponse& response);

}  // namespace kv::gtk

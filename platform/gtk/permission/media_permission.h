// Camera and microphone requests: a modal dialog that names the requesting
// origin; only the user's consent grants.
#pragma once

#include <webkit/webkit.h>

namespace kv::gtk {

// Handles the web view's "permission-request" signal for media capture;
// other requests are left to WebKit, which denies them.
gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer);

}  // namespace kv::gtk

// A web view's one handler of the engine's permission requests and of the
// pages' permission queries: each is classified, decided by the shell's one
// permission decision from the committed document's origin and the stored
// answer, and granted, refused, or put to the user in the one prompt.
#pragma once

#include <webkit/webkit.h>

#include <vector>

#include "platform/gtk/alive.h"
#include "platform/gtk/desktop/desktop_services.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/web/page_lifecycle.h"

namespace kv::gtk {

class PermissionPath {
 public:
  // `page` and `services` outlive the path (the window owns both it and
  // `page`; the backend owns `services`). `notifications`: whether this
  // view's pages may be asked for notifications at all (the service's own
  // window); every other view refuses them.
  PermissionPath(WebKitWebView* view, const PageLifecycle& page, DesktopServices& services,
                 bool notifications);
  ~PermissionPath();
  PermissionPath(const PermissionPath&) = delete;
  PermissionPath& operator=(const PermissionPath&) = delete;

 private:
  static gboolean on_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer self);
  static gboolean on_query(WebKitWebView* view, WebKitPermissionStateQuery* query, gpointer self);
  void ask_for_notifications(WebKitWebView* view, WebKitPermissionRequest* request);
  void ask_for_devices(WebKitWebView* view, WebKitUserMediaPermissionRequest* request,
                       const std::string& origin);
  void answer_from_store(const std::string& origin, bool kept);
  void answer_waiting(bool allow);

  WebKitWebView* view_;
  const PageLifecycle& page_;
  DesktopServices& services_;
  bool notifications_;
  // Notification requests waiting for the open prompt and then for its
  // answer to be saved; empty when no prompt is open or answered.
  std::vector<GObjectPtr<WebKitPermissionRequest>> waiting_;
  std::vector<SignalConnection> signals_;
  // Prompts answered, and answers saved, after the view is gone find no path.
  AliveGuard<PermissionPath> alive_{this};
};

}  // namespace kv::gtk

/*
 * Ties notification consent, desktop notifications and the launcher count to one web view, all
 * under the single origin taken from its window's start address.
 */
#include "platform/gtk/desktop/web_notifications.h"

#include "base/url.h"
#include "platform/gtk/desktop/desktop_notifications.h"
#include "platform/gtk/desktop/launcher_count.h"
#include "platform/gtk/desktop/notification_consent.h"

namespace kv::gtk {

void attach_web_notifications(WebKitWebView* view, const WindowDefinition& definition,
                              const WebViewSetup& setup) {
  // Each early return leaves the view with none of the three, never a part of them.
  if (definition.url.kind != WebAddress::Kind::kExternal || definition.incognito) return;
  auto url = Url::parse(definition.url.value);
  if (!url) return;
  // Read from the definition because the view has loaded nothing yet.
  const std::string origin = url->origin();
  if (!is_decision_origin(origin)) return;
  attach_notification_consent(view, origin, setup.identifier);
  attach_desktop_notifications(view, origin, setup.identifier);
  attach_launcher_count(view, origin, setup.identifier);
}

}  // namespace kv::gtk

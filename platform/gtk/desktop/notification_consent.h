// Whether pages of the service's origin may show desktop notifications: the
// user's stored answers, the prompt that asks for one, their replay to the
// engine at the start of each web process, and the application menu's
// "Allow Notifications" item.
#pragma once

#include <webkit/webkit.h>

#include <optional>
#include <string>

#include "shell/desktop/notification_decisions.h"

namespace kv::gtk {

// The application action behind the menu's check item.
inline constexpr const char* kAllowNotificationsAction = "allow-notifications";

// Starts answering notification permission requests of `view` for pages of
// `origin`, with decisions kept in the data folder named `identifier`. Call
// before the view's first load, so that its web process starts with them.
void attach_notification_consent(WebKitWebView* view, const std::string& origin,
                                 const std::string& identifier);

// Adds "Allow Notifications" to the application menu `app_menu`, in a
// section of its own before the last one (Quit).
void add_notification_item(GMenu* app_menu);

// The stored decision for `origin` (the store attached above).
std::optional<NotificationDecision> notification_decision(const std::string& origin);

}  // namespace kv::gtk

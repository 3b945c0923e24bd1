// The unread count in the page's title ("(3) Inbox") on the program's
// launcher, through the com.canonical.Unity.LauncherEntry signal that docks
// of several desktops show as a badge. The window's title is not touched.
#pragma once

#include <webkit/webkit.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/gtk/desktop/desktop_services.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/web/page_lifecycle.h"

namespace kv::gtk {

// Publishes the count of the service's pages shown in a view, for the
// desktop entry <identifier>.desktop; clears it when it goes, so that no
// badge outlives the window on the dock.
class LauncherCount {
 public:
  LauncherCount(WebKitWebView* view, PageLifecycle& page, DesktopServices& services);
  ~LauncherCount();
  LauncherCount(const LauncherCount&) = delete;
  LauncherCount& operator=(const LauncherCount&) = delete;

 private:
  static void on_title_changed(GObject* view, GParamSpec*, gpointer self);
  void update();
  void publish(std::optional<std::int64_t> count);

  WebKitWebView* view_;
  const PageLifecycle& page_;
  DesktopServices& services_;
  std::string app_uri_;                    // application://<identifier>.desktop
  std::string object_path_;                // any path; docks read only the signal's arguments
  std::optional<std::int64_t> published_;  // what the dock shows now
  SignalConnection title_signal_;
};

}  // namespace kv::gtk

// A native window whose whole content is one web view.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/gtk/desktop/desktop_notifications.h"
#include "platform/gtk/desktop/desktop_services.h"
#include "platform/gtk/desktop/launcher_count.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/permission/permission_path.h"
#include "platform/gtk/web/load_retry.h"
#include "platform/gtk/web/network_session.h"
#include "platform/gtk/web/page_lifecycle.h"
#include "platform/gtk/window/clipboard_paste.h"
#include "platform/gtk/window/dropped_files.h"
#include "platform/gtk/window/find_bar.h"
#include "platform/gtk/window/menu_bar.h"
#include "platform/gtk/window/menu_keys.h"
#include "platform/gtk/window/notice_bar.h"
#include "shell/backend.h"
#include "shell/backoff.h"
#include "shell/config.h"

namespace kv::gtk {

// What a window reports to its owner; every hook runs on the main thread.
struct WindowHooks {
  // Last. The owner must not delete the window object inside this hook (it
  // runs within the object's own signal handler); it defers that.
  std::function<void()> destroyed;
  std::function<bool()> close_requested;     // true keeps the window open
  std::function<bool()> drag_events_wanted;  // a file drag is the window's, not the page's
  std::function<void(const std::string& event, std::string payload)> event;
  std::function<void(std::string text, std::string sender_url, std::string document_url)>
      channel_message;
};

// One window and the features it hosts: its menu bar, menu actions and
// keys, find bar, notice bar, pasted pictures, drops and its page's part of the
// desktop's features. Each window action and key handler reaches its
// feature through this object, which owns them all.
class WebViewWindow {
 public:
  // Builds, fills and shows the window. `shortcuts` are the application
  // menu's, which outlive the window.
  static Result<std::unique_ptr<WebViewWindow>> create(GtkApplication* app,
                                                       const WindowDefinition& definition,
                                                       const WebViewSetup& setup, WindowHooks hooks,
                                                       DesktopServices& services,
                                                       const KeyBindings& shortcuts);
  ~WebViewWindow();

  const std::string& label() const { return label_; }
  GtkWindow* window() const { return window_; }
  WebKitWebView* webview() const { return webview_; }
  // The one record of the page the view shows; the owner observes it too.
  PageLifecycle& page() { return page_; }
  const PageLifecycle& page() const { return page_; }
  // What the notice bar tells the user: the policy refused a page's call;
  // the session cancelled a download of this window's view.
  void call_refused(std::string_view command);
  void download_cancelled(WebKitDownload* download);

  Result<void> navigate(const std::string& url);
  void evaluate(const std::string& script);
  // Reports a window event ("kv://resize", …) with its JSON payload.
  void emit(const char* event, std::string payload);

 private:
  WebViewWindow() = default;
  // The steps of create(), in order.
  Result<void> make_web_view(const WindowDefinition& definition, const WebViewSetup& setup,
                             DesktopServices& services);
  void watch_web_view(const WebViewSetup& setup);
  void attach_page_features(const WindowDefinition& definition, DesktopServices& services);
  void build_window(GtkApplication* app, const WindowDefinition& definition, const Icon* icon,
                    const KeyBindings& shortcuts);
  void watch_window(bool file_drops);
  void show(const WindowDefinition& definition);

  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType,
                                   gpointer self);
  bool refuses_navigation(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) const;
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                        gpointer self);
  static gboolean reload_after_backoff(gpointer self);
  static gboolean on_close_request(GtkWindow*, gpointer self);
  static void on_active_changed(GObject*, GParamSpec*, gpointer self);
  static void on_scale_changed(GObject*, GParamSpec*, gpointer self);
  static void on_theme_changed(GObject*, GParamSpec*, gpointer self);
  static void on_surface_layout(GdkSurface*, int width, int height, gpointer self);
  static void on_realize(GtkWidget*, gpointer self);
  static void on_menu_action(GSimpleAction* action, GVariant*, gpointer self);
  WebKitWebView* menu_target() const;
  void toggle_fullscreen();
  static void on_channel_message(WebKitUserContentManager*, JSCValue* value, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  void attach_file_drops();
  bool window_takes_drags() const;

  std::string label_;
  GtkWindow* window_ = nullptr;       // owned by GTK (the application's window list)
  WebKitWebView* webview_ = nullptr;  // owned by the window
  std::function<bool(const std::string&)> allow_navigation_;
  WindowHooks hooks_;
  const Icon* icon_ = nullptr;  // static data
  int last_width_ = -1, last_height_ = -1;
  std::vector<SignalConnection> signals_;
  // A private window's view has a network session of its own, whose
  // downloads are cancelled as the shared session's are.
  DownloadCancelled own_downloads_;
  // The features that follow the pages, in the order they hear of them
  // (attach_page_features): the page's state is brought up to date first.
  // The error page's retries tell it when that page is loaded.
  PageLifecycle page_;
  std::unique_ptr<LoadRetry> load_retry_;
  std::unique_ptr<PermissionPath> permissions_;
  std::unique_ptr<DesktopNotifications> notifications_;
  std::unique_ptr<LauncherCount> launcher_count_;
  // A picture on the clipboard, pasted as a file.
  std::unique_ptr<ClipboardPaste> paste_;
  // What is dropped on the page.
  std::unique_ptr<DroppedFiles> drops_;
  std::unique_ptr<NoticeBar> notices_;
  // Parts of the window itself (build_window): its menu bar, the find bar,
  // and the menu's keys, which go with the window's "destroy".
  std::unique_ptr<MenuBar> menu_bar_;
  std::unique_ptr<FindBar> find_bar_;
  std::unique_ptr<MenuKeys> keys_;

  CrashReloadPacing crash_reloads_;
  SourceId backoff_;
};

}  // namespace kv::gtk

// A native window whose whole content is one web view.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "platform/gtk/gobject_ptr.h"
#include "shell/backend.h"
#include "shell/config.h"

namespace kv::gtk {

class WebViewWindow {
 public:
  // Builds, fills and shows the window; `on_destroyed` runs once the window
  // is gone.
  static Result<std::unique_ptr<WebViewWindow>> create(GtkApplication* app,
                                                       const WindowDefinition& definition,
                                                       const WebViewSetup& setup,
                                                       std::function<void()> on_destroyed);
  ~WebViewWindow();

  const std::string& label() const { return label_; }
  GtkWindow* window() const { return window_; }
  WebKitWebView* webview() const { return webview_; }

  Result<void> navigate(const std::string& url);
  void evaluate(const std::string& script);

 private:
  WebViewWindow() = default;
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType,
                                   gpointer self);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                        gpointer self);
  static gboolean reload_after_backoff(gpointer self);

  std::string label_;
  GtkWindow* window_ = nullptr;         // owned by GTK (the application's window list)
  WebKitWebView* webview_ = nullptr;    // owned by the window
  std::function<bool(const std::string&)> allow_navigation_;
  std::function<void()> on_destroyed_;
  std::vector<SignalConnection> signals_;

  gint64 last_reload_us_ = 0;
  guint backoff_ms_ = 0;
  guint backoff_source_ = 0;
};

}  // namespace kv::gtk

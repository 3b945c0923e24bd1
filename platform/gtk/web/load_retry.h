// Recovery from page loads that fail for a network reason: the web view shows
// the program's error page under the failed address, and that address is
// loaded again with a growing delay, at once when the network comes back.
#pragma once

#include <gio/gio.h>
#include <webkit/webkit.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/signals.h"
#include "platform/gtk/web/page_lifecycle.h"
#include "shell/load_failure.h"

namespace kv::gtk {

class LoadRetry {
 public:
  // `compressed_page` is the Brotli-compressed page template (static data).
  // `page` is the view's, which outlives this and hears when the error page
  // is loaded.
  LoadRetry(WebKitWebView* view, PageLifecycle& page, std::string_view compressed_page);
  LoadRetry(const LoadRetry&) = delete;
  LoadRetry& operator=(const LoadRetry&) = delete;
  ~LoadRetry();

  // The error page's own navigations; true when this took the decision.
  // The window asks this only for navigations its own check let through
  // (WebViewWindow::on_decide_policy), so it is no handler of its own.
  bool decide_navigation(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);

 private:
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, char* failing_uri, GError*,
                                 gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer self);
  static gboolean retry_from_page(gpointer self);
  static void on_network_changed(GNetworkMonitor*, gboolean available, gpointer self);
  static gboolean on_timeout(gpointer self);

  bool failed(const char* uri, const GError* error);
  bool show_error_page(const std::string& uri, LoadFailure failure);
  void retry_now();
  void forget_failure();
  GNetworkMonitor* network_monitor();

  WebKitWebView* view_ = nullptr;  // weak: cleared when the view goes
  PageLifecycle& page_;
  std::string_view compressed_page_;
  std::string page_template_;  // unpacked at the first failure
  std::vector<SignalConnection> view_signals_;
  SignalConnection network_signal_;  // connected at the first failure
  bool watching_network_ = false;
  SourceId timer_;

  std::string failed_uri_;  // empty: nothing to retry
  LoadFailure last_failure_ = LoadFailure::kNone;
  unsigned attempts_ = 0;
  gint64 last_retry_us_ = 0;
  // The error page on screen, if any, and for which address.
  LoadFailure shown_ = LoadFailure::kNone;
  std::string shown_uri_;
  // Which load the engine's next notifications are about.
  bool error_page_requested_ = false;  // the next load to start is the error page
  bool loading_error_page_ = false;
  bool load_failed_ = false;
  bool own_retry_pending_ = false;  // the next navigation decision is retry_now()'s
  SourceId page_retry_;             // the page's "Try again", run once it may navigate
};

}  // namespace kv::gtk

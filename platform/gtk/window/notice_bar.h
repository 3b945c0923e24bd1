// A bar above the page that tells the user why a click did nothing: the
// program opens no new windows and saves no downloads. It offers to open the
// address in the browser instead. The page sees nothing of it.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/web/page_lifecycle.h"
#include "shell/window/notice.h"

namespace kv::gtk {

class NoticeBar {
 public:
  // `view` must sit in a vertical GtkBox by the time a notice shows; the
  // bar's widgets are built then, not before.
  NoticeBar(WebKitWebView* view, PageLifecycle& page);
  ~NoticeBar();
  NoticeBar(const NoticeBar&) = delete;
  NoticeBar& operator=(const NoticeBar&) = delete;

  // The engine asked for a new window (and gets none).
  void new_window_requested(WebKitNavigationAction* action);
  // A navigation action the policy handler saw, and whether the program
  // refused it: a download that follows takes its user's gesture from it.
  void navigation_decided(WebKitNavigationAction* action, bool refused);
  // The policy refused a page's call.
  void call_refused(std::string_view command);
  // The session cancelled a download of this view.
  void download_cancelled(WebKitDownload* download);
  // View ▸ Open Page in Browser: the address of the page shown.
  void open_page_in_browser() const;

 private:
  void show(notice::Kind kind, const std::string& address);
  void close(bool focus_page);
  void build();
  void open_offered();

  static void on_click(WebKitUserContentManager*, JSCValue* message, gpointer self);
  static gboolean on_load_dropped(gpointer self);
  void stop_awaiting(const std::string& uri);
  static void on_open_clicked(GtkButton*, gpointer self);
  static void on_close_clicked(GtkButton*, gpointer self);
  static gboolean on_key(GtkEventControllerKey*, guint keyval, guint, GdkModifierType,
                         gpointer self);

  WebKitWebView* view_ = nullptr;  // weak: null once the view is gone
  const PageLifecycle& page_;      // the window's, which outlives the bar
  notice::UserActivation activation_;
  // A link the user clicked and the page let go, to a download or another
  // page, until the engine takes it up or the grace ends.
  struct Awaited {
    std::string address;
    notice::Source source = notice::Source::kDownload;
  };
  Awaited awaited_;
  SourceId engine_grace_;
  struct Decided {
    std::string uri;
    bool user_gesture = false;
  };
  Decided last_navigation_;
  // The bar's widgets belong to the window's layout; null until first shown.
  GtkWidget* bar_ = nullptr;
  GtkWidget* label_ = nullptr;
  GtkWidget* host_ = nullptr;
  GtkWidget* open_button_ = nullptr;
  std::string offered_;  // the address "Open in Browser" hands on
  std::vector<SignalConnection> signals_;
};

// The desktop's default handler opens `address` when it is a web address
// that the opener's checks let leave (no control characters; the parser's
// form is what goes out). False when it may not, or cannot, be opened.
bool open_in_browser(std::string_view address);

}  // namespace kv::gtk

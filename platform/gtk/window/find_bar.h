// Finding text in the page: a search bar above the web view, driven by
// WebKit's find controller. What is typed there goes to the find controller
// and nowhere else.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <memory>

#include "platform/gtk/web/page_lifecycle.h"

namespace kv::gtk {

class FindBar {
 public:
  // A find bar in `window` for `view`, which must sit in a vertical GtkBox,
  // following `page` (which outlives the bar). Nothing is built until the
  // bar is first opened.
  FindBar(GtkWindow* window, WebKitWebView* view, PageLifecycle& page);
  ~FindBar();
  FindBar(const FindBar&) = delete;
  FindBar& operator=(const FindBar&) = delete;

  // Opens the bar (or focuses it again) with its text selected; a text kept
  // from before is searched again from the top of the page.
  void open();
  // Moves to the next or previous match; opens the bar when it is closed.
  void find_again(bool forward);

  // The bar's state, which its handlers and the page's answers reach.
  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace kv::gtk

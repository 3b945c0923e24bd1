// Finding text in the page: a search bar above the web view, driven by
// WebKit's find controller. What is typed there goes to the find controller
// and nowhere else.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "platform/gtk/web/page_lifecycle.h"

namespace kv::gtk {

// Gives `window` a find bar for `view`, which must sit in a vertical GtkBox,
// following `page` (which lives as long as the window). Nothing is built
// until the bar is first opened.
void attach_find_bar(GtkWindow* window, WebKitWebView* view, PageLifecycle& page);

// Opens the bar (or focuses it again) with its text selected; a text kept
// from before is searched again from the top of the page.
void open_find_bar(GtkWindow* window);

// Moves to the next or previous match; opens the bar when it is closed.
void find_again(GtkWindow* window, bool forward);

}  // namespace kv::gtk

// Spell checking in the pages' text fields, for the user's languages that
// have a dictionary installed; WebKit marks the words and offers its
// suggestions in the context menu. Without a dictionary it stays off.
#pragma once

#include <webkit/webkit.h>

namespace kv::gtk {

// Turns spell checking on once `view`'s first page has loaded: loading a
// dictionary takes long enough to hold up the first paint. Later calls (other
// views) do nothing.
void check_spelling_after_first_load(WebKitWebView* view);

}  // namespace kv::gtk

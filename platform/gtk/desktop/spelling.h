// Spell checking in the pages' text fields, for the user's languages that
// have a dictionary installed; WebKit marks the words and offers its
// suggestions in the context menu. Without a dictionary it stays off.
#pragma once

#include <webkit/webkit.h>

namespace kv::gtk {

// Asks, on a worker thread, which of the user's languages have a
// dictionary, then turns spell checking on in `context` for them. Loading a
// dictionary takes long enough to hold up a first paint: call it once the
// first page has loaded.
void start_spell_checking(WebKitWebContext* context);

}  // namespace kv::gtk

// Keeps sub-frames off the IPC scheme: every iframe load of "kvipc:" is
// blocked by a WebKit content rule, whatever the frame's origin; and keeps
// the shell's own pages ("kvapp:") out of frames unless the top page is one
// of them.
#pragma once

#include <webkit/webkit.h>

#include <string>

namespace kv::gtk {

// Adds the rule to `manager` as soon as it is compiled, through `store`
// (the program's compiled filters, kept after the first start).
void add_iframe_ipc_filter(WebKitUserContentManager* manager, WebKitUserContentFilterStore* store);

}  // namespace kv::gtk

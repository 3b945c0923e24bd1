// The program writes no log: GLib, GTK and WebKit messages are dropped.
#pragma once

namespace kv::gtk {

void install_quiet_log();

}  // namespace kv::gtk

// The program writes no log: GLib, GTK and WebKit messages are dropped, all
// but the hand-over's trace when it is asked for (instance_handover.h).
#pragma once

namespace kv::gtk {

void install_quiet_log();

}  // namespace kv::gtk

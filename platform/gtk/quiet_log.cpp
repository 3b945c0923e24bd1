#include "platform/gtk/quiet_log.h"

#include <glib.h>

namespace kv::gtk {
namespace {

GLogWriterOutput drop(GLogLevelFlags, const GLogField*, gsize, gpointer) {
  return G_LOG_WRITER_HANDLED;
}

}  // namespace

void install_quiet_log() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  g_log_set_writer_func(drop, nullptr, nullptr);
}

}  // namespace kv::gtk

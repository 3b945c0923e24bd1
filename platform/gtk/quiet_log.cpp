#include "platform/gtk/quiet_log.h"

#include <glib.h>

#include "platform/gtk/launch/instance_handover.h"

namespace kv::gtk {
namespace {

// Everything but the hand-over's own trace, which GLib's writer prints only
// when G_MESSAGES_DEBUG asks for it.
GLogWriterOutput drop(GLogLevelFlags level, const GLogField* fields, gsize n_fields, gpointer) {
  for (gsize i = 0; i < n_fields; ++i) {
    if (g_strcmp0(fields[i].key, "GLIB_DOMAIN") == 0 && fields[i].length < 0 &&
        g_strcmp0(static_cast<const char*>(fields[i].value), kHandoverLogDomain) == 0) {
      return g_log_writer_default(level, fields, n_fields, nullptr);
    }
  }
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

/* The floor for a second start: a process that loads GIO only and hands its
 * arguments to the running instance, as GApplication does, with nothing
 * else. The launcher's hand-over is measured against this. */
#include <gio/gio.h>

#include "app/build_settings.h"

int main(int argc, char** argv) {
  GApplication* app = g_application_new(KV_BUILD_IDENTIFIER, G_APPLICATION_HANDLES_OPEN);
  const int status = g_application_run(app, argc, argv);
  g_object_unref(app);
  return status;
}

// kestrovane: hands URLs to the running instance, or starts the window.
//
// A second start (a link opened while the program runs) only has to pass its
// URLs over the session bus. Loading GTK and WebKit for that costs several
// times more than the hand-over itself, so this small program links GIO
// alone: when an instance owns the application's bus name it forwards the
// start as a launcher, otherwise it replaces itself with the windowed
// program, which becomes the primary instance.
//
// Two starts at the same moment may both find the name free and both run the
// windowed program; the second of those then finds the name owned by the
// first and hands over itself, as any GApplication does. Without a session
// bus there is nobody to hand over to, and the windowed program runs alone.
#include <gio/gio.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/build_settings.h"

namespace {

// Whether some process owns `id` on `bus`; false on any error, so that a
// broken bus falls back to starting the window.
bool name_has_owner(GDBusConnection* bus, const char* id) {
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", id), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
      nullptr);
  if (!reply) return false;
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned;
}

std::string own_directory() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  const std::string exe(path, static_cast<size_t>(n));
  return exe.substr(0, exe.rfind('/'));
}

// Replaces this process with the windowed program; returns only on failure,
// with the errno of the last attempt. argv[0] is kept: GLib names the
// program, and so the window's X11 class, after it, and that class must stay
// the one the desktop entry declares.
int exec_windowed_program(char** argv) {
  const std::string dir = own_directory();
  int error = ENOENT;
  for (const std::string& gui :
       {dir + "/kestrovane-gui", dir + "/../libexec/kestrovane/kestrovane-gui"}) {
    execv(gui.c_str(), argv);
    if (errno != ENOENT) error = errno;
  }
  return error;
}

}  // namespace

int main(int argc, char** argv) {
  const char* id = KV_BUILD_IDENTIFIER;
  // GApplication below reuses this shared connection, so the bus handshake
  // is paid once; it is kept open until the process ends.
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus && name_has_owner(bus, id)) {
    GApplication* app = g_application_new(
        id, static_cast<GApplicationFlags>(G_APPLICATION_HANDLES_OPEN | G_APPLICATION_IS_LAUNCHER));
    // A non-zero status means the hand-over itself failed (a bad option, a
    // broken bus); the windowed program would fail the same way after
    // loading the whole toolkit, so the status is passed on as it is.
    const int status = g_application_run(app, argc, argv);
    g_object_unref(app);
    g_object_unref(bus);
    return status;
  }
  if (bus) g_object_unref(bus);
  const int error = exec_windowed_program(argv);
  std::fprintf(stderr, "kestrovane: cannot start kestrovane-gui: %s\n", std::strerror(error));
  return 101;
}

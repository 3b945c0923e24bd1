// kestrovane: hands links to the running instance, or starts the window.
//
// A second start (a link opened while the program runs) only has to pass its
// links over the session bus. Loading GTK and WebKit for that costs several
// times more than the hand-over itself, so this small program links GIO
// alone: it asks the instance that owns the application's bus name to take
// the links and waits for its answer; when nobody owns the name, or the owner
// does not take them (it quit in the meantime, or does not answer), it
// replaces itself with the windowed program, which then has the links. So a
// link is never dropped.
//
// The program takes no options: of its arguments only those that can be
// links count (base/candidate_link.h); the rest are ignored, here and in the
// windowed program alike. Without a session bus there is nobody to hand over
// to, and the windowed program runs alone.
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/build_settings.h"
#include "base/candidate_link.h"
#include "base/panic.h"
#include "platform/gtk/launch/instance_handover.h"

namespace {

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
  if (kv::gtk::hand_over_to_running_instance(
          KV_BUILD_IDENTIFIER, kv::candidate_links(argc, argv)) == kv::gtk::Handover::kTaken) {
    return 0;
  }
  kv::gtk::trace_handover("launcher: starting the window");
  const int error = exec_windowed_program(argv);
  std::fprintf(stderr, "kestrovane: cannot start kestrovane-gui: %s\n", std::strerror(error));
  return kv::kPanicExitStatus;
}

// kestrovane-standin: a local stand-in for the hosted service, used by the
// end-to-end tests and tools/run.sh. It serves the service's pages and records
// what reaches it so that tests can check what the program did.
#include <glib-unix.h>

#include <cstdio>
#include <span>

#include "tools/standin/options.h"
#include "tools/standin/server.h"

namespace {

gboolean quit_loop(gpointer loop) {
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kv::standin;
  auto options = parse_options(std::span<char* const>(argv + 1, argc > 0 ? argc - 1 : 0));
  if (!options) {
    std::fprintf(stderr, "kestrovane-standin: %s\n%s", options.error().message.c_str(), kUsage);
    return 2;
  }
  if (options->help) {
    std::fputs(kUsage, stdout);
    return 0;
  }

  ServiceState state;
  state.pages_dir = options->pages_dir;

  Server server(state);
  auto port = server.listen(options->port);
  if (!port) {
    std::fprintf(stderr, "kestrovane-standin: %s\n", port.error().message.c_str());
    return 1;
  }

  // Scripts wait for this exact line before they start the program.
  std::printf("listening on http://127.0.0.1:%u\n", static_cast<unsigned>(*port));
  std::fflush(stdout);

  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_unix_signal_add(SIGTERM, quit_loop, loop);
  g_unix_signal_add(SIGINT, quit_loop, loop);
  g_main_loop_run(loop);

  g_main_loop_unref(loop);
  return 0;
}

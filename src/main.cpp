// Kestrovane: one window showing the service's web application, plus the
// few things a browser tab cannot do.
#include "app/config.h"
#include "app/context_builder.h"
#include "app/setup_hook.h"
#include "platform/gtk/gtk_backend.h"
#include "src/startup.h"

int main(int argc, char** argv) {
  kv::StartupParts parts;
  parts.plugins = kv::program_plugins();
  parts.setup = kv::program_setup_hook;
  parts.build_context = kv::build_application_context;
  parts.backend = kv::gtk::make_gtk_backend(kv::program_file_headers());
  kv::start(argc, argv, std::move(parts));
}

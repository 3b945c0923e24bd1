#include "app/setup_hook.h"

namespace kv {

std::vector<std::shared_ptr<Plugin>> program_plugins() {
  return {};
}

Result<void> program_setup_hook(AppHandle& app) {
  (void)app;
  return success();
}

}  // namespace kv

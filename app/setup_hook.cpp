#include "app/setup_hook.h"

#include <string>

#include "app/deep_link_dispatcher.h"
#include "plugins/deep_link/deep_link.h"
#include "plugins/opener/opener.h"

namespace kv {

std::vector<std::shared_ptr<Plugin>> program_plugins() {
  return {std::make_shared<OpenerPlugin>(/*link_click=*/true), std::make_shared<DeepLinkPlugin>()};
}

Result<void> program_setup_hook(AppHandle& app) {
  AppHandle handle = app;
  // The receiver installs its state when it is initialised, before any
  // window; without it no deep link could ever arrive, so this panics.
  (void)handle.state<DeepLinkState>();
  // Never removed: the dispatcher answers deep links for the whole run.
  handle.events().listen(std::string(kDeepLinkEvent), [handle](const Event& event) {
    handle_deep_link_notification(handle, event.payload);
  });
  return success();
}

}  // namespace kv

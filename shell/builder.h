// The application builder: the ordered plugin list, the set-up hook and the
// menu, and the run that turns them and a context into the application.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/result.h"
#include "shell/app.h"
#include "shell/backend.h"
#include "shell/context.h"
#include "shell/plugin.h"
#include "shell/window/menu_model.h"

namespace kv {

using SetupHook = std::function<Result<void>(AppHandle& app)>;

// Adds `plugin` to `list`: every plugin of the same name is removed first, so
// names stay unique and a re-registered plugin moves to the end.
void register_plugin(std::vector<std::shared_ptr<Plugin>>& list, std::shared_ptr<Plugin> plugin);

class Builder {
 public:
  Builder& plugin(std::shared_ptr<Plugin> plugin);
  Builder& setup(SetupHook hook);
  Builder& menu(menu::Menu menu);
  Builder& default_menu(bool on);

  const std::vector<std::shared_ptr<Plugin>>& plugins() const { return plugins_; }

  // Builds the application on `backend` and runs its event loop. Returns the
  // loop's exit status, or an error raised before the loop started. Failures
  // of window creation or of the set-up hook once the loop runs end the
  // process ("Failed to setup app: …", status 101).
  Result<int> run(Context context, Backend& backend, int argc, char** argv);

 private:
  std::vector<std::shared_ptr<Plugin>> plugins_;
  SetupHook setup_ = [](AppHandle&) { return success(); };
  std::optional<menu::Menu> menu_;
  bool default_menu_ = true;
};

}  // namespace kv

#include "shell/core_plugins.h"

#include <string>

namespace kv {
namespace {

// A group whose commands arrive with the command bridge; until then it
// answers none, so granted calls get "not found".
class CoreGroup final : public Plugin {
 public:
  explicit CoreGroup(std::string name) : name_(std::move(name)) {}
  std::string_view name() const override { return name_; }

 private:
  std::string name_;
};

}  // namespace

std::vector<std::shared_ptr<Plugin>> make_core_plugins() {
  std::vector<std::shared_ptr<Plugin>> plugins;
  for (const char* name :
       {"path", "event", "window", "webview", "app", "resources", "image", "menu"}) {
    plugins.push_back(std::make_shared<CoreGroup>(name));
  }
  plugins.push_back(std::make_shared<CoreGroup>(std::string(kChannelPluginName)));
  return plugins;
}

}  // namespace kv

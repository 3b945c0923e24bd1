#include "shell/commands/core_plugins.h"

#include <functional>
#include <string>

#include "shell/app.h"
#include "shell/bridge/page_scripts.h"
#include "shell/commands/app.h"
#include "shell/commands/channel.h"
#include "shell/commands/event.h"
#include "shell/commands/path.h"
#include "shell/commands/window.h"

namespace kv {
namespace {

using Handler = std::function<std::optional<CommandReply>(AppHandle&, const CommandRequest&)>;

// Whether a group's commands may run on the main thread: pure functions of
// their arguments and the program's fixed facts, bounded by the body limit.
enum class Runs { kOnWorker, kAtOnce };

// One of the shell's command groups: its commands, and at most one page
// script. Commands it does not handle answer "not found".
class CoreGroup final : public Plugin {
 public:
  CoreGroup(std::string name, Handler handler, Runs runs, std::string_view script = {})
      : name_(std::move(name)), handler_(std::move(handler)), runs_(runs), script_(script) {}
  std::string_view name() const override { return name_; }

  bool answers_at_once(std::string_view) const override { return runs_ == Runs::kAtOnce; }

  std::vector<std::string> page_scripts() const override {
    if (script_.empty()) return {};
    return {std::string(script_)};
  }

  std::optional<CommandReply> handle_command(AppHandle& app, const CommandRequest& call) override {
    return handler_ ? handler_(app, call) : std::nullopt;
  }

 private:
  std::string name_;
  Handler handler_;
  Runs runs_;
  std::string_view script_;
};

class ChannelGroup final : public Plugin {
 public:
  std::string_view name() const override { return kChannelPluginName; }
  // A fetch takes one piece off a locked queue, which the main thread can
  // afford; and since any page may call it, its calls never wait in the
  // workers' queue, each holding its request.
  bool answers_at_once(std::string_view) const override { return true; }
  Result<void> initialize(AppHandle& app, const nlohmann::json*) override {
    app.manage(std::make_shared<ChannelQueue>());
    return success();
  }
  std::optional<CommandReply> handle_command(AppHandle& app, const CommandRequest& call) override {
    return handle_channel_command(app, call);
  }
};

}  // namespace

std::vector<std::shared_ptr<Plugin>> make_core_plugins() {
  std::vector<std::shared_ptr<Plugin>> plugins;
  auto add = [&](std::string name, Handler handler, Runs runs, std::string_view script = {}) {
    plugins.push_back(
        std::make_shared<CoreGroup>(std::move(name), std::move(handler), runs, script));
  };
  add(
      "path", [](AppHandle&, const CommandRequest& call) { return handle_path_command(call); },
      Runs::kAtOnce, path_group_script());
  add("event", handle_event_command, Runs::kOnWorker, event_group_script());
  add("window", handle_window_command, Runs::kOnWorker, window_group_script());
  add("webview", handle_webview_command, Runs::kOnWorker, webview_group_script());
  add("app", handle_app_command, Runs::kAtOnce);
  // Granted, but none of their commands exist in this program.
  add("resources", nullptr, Runs::kAtOnce);
  add("image", nullptr, Runs::kAtOnce);
  add("menu", nullptr, Runs::kAtOnce);
  plugins.push_back(std::make_shared<ChannelGroup>());
  return plugins;
}

}  // namespace kv

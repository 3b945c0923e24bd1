// The external opener: sends addresses out of the application to the user's
// default handler. It adds the link-click page script, answers the page
// commands "open_url", "open_path" and "reveal_item_in_dir", and gives
// native callers the URL-scope test and the open operation.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "plugins/opener/scope.h"
#include "shell/app.h"
#include "shell/plugin.h"

namespace kv {

namespace scripts {
// plugins/opener/link_click.js: hands new-window link clicks to "open_url".
extern const std::string_view link_click_js;
}  // namespace scripts

inline constexpr std::string_view kOpenerPluginName = "opener";

// Opens an address or a path, optionally with a named program.
using OpenOperation =
    std::function<Result<void>(std::string_view target, std::optional<std::string_view> program)>;

class OpenerPlugin : public Plugin {
 public:
  // `link_click` adds the link-click script to every page. `open` is what
  // actually opens; without one the backend starts the handler. Tests pass
  // their own so that nothing is started.
  explicit OpenerPlugin(bool link_click, OpenOperation open = {});

  std::string_view name() const override { return kOpenerPluginName; }
  std::vector<std::string> page_scripts() const override;
  std::optional<CommandReply> handle_command(AppHandle& app, const CommandRequest& call) override;

  Result<void> open(const AppHandle& app, std::string_view target,
                    std::optional<std::string_view> program) const;

 private:
  bool link_click_;
  OpenOperation open_;
};

// The scope of a page call: the command scopes its grants refer to, then the
// opener's plugin-wide scope.
Result<OpenerScope> opener_scope(const AppHandle& app, const std::vector<CommandGrant>& grants);

// The URL-scope test for native callers, over the opener's plugin-wide scope
// only (they hold no grant). An unreadable scope admits nothing.
bool url_in_scope(const AppHandle& app, std::string_view url,
                  std::optional<std::string_view> program);

// Opens `target` through the registered opener's open operation, or through
// the backend's default handler when no opener is registered.
Result<void> open_through_opener(const AppHandle& app, std::string_view target,
                                 std::optional<std::string_view> program);

// Each path made absolute with every symbolic link resolved; the first one
// that cannot be resolved is the system's error.
Result<std::vector<std::string>> resolve_paths(const std::vector<std::string>& paths);

}  // namespace kv

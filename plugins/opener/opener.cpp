/*
 * Carries out page commands that open a URL or a path or reveal items, and lets native code open
 * targets the same way. A page's open command has its arguments read, then its target and program
 * tested against the scope built from the call's grants, and only then reaches the plugin's open.
 * That method hands over to the operation given at construction or, without one, to the backend.
 * Failures at each step come back as the command's failure reply.
 */
#include "plugins/opener/opener.h"

#include <climits>
#include <cstdlib>
#include <memory>
#include <system_error>

#include "shell/commands/args.h"

namespace kv {
namespace {

CommandReply reply(const Result<void>& result) {
  return result ? CommandReply::success() : CommandReply::failure(result.error().message);
}

// "open_url" and "open_path": scope test, then open with the program named.
CommandReply open_in_scope(const OpenerPlugin& opener, const AppHandle& app,
                           const CommandRequest& call, OpenerScopeEntry::Kind kind) {
  const std::string_view key = kind == OpenerScopeEntry::Kind::kUrl ? "url" : "path";
  auto target = required_string(call, key);
  if (!target) return CommandReply::failure(target.error().message);
  auto with = optional_string(call, "with");
  if (!with) return CommandReply::failure(with.error().message);
  std::optional<std::string_view> program;
  // Two layers: an unreadable argument has already returned above, while an absent one leaves
  // `program` empty, and the scope test sees that too.
  if (*with) program = **with;

  auto scope = opener_scope(app, call.grants);
  if (!scope) return CommandReply::failure(scope.error().message);
  if (!scope_admits(*scope, kind, *target, program)) {
    return CommandReply::failure(scope_refusal(kind, *target, program));
  }
  if (kind == OpenerScopeEntry::Kind::kUrl) {
    // Admitted, so it parses: the handler gets the parser's serialisation.
    return reply(opener.open(app, address_to_open(*target).value_or(*target), program));
  }
  return reply(opener.open(app, *target, program));
}

CommandReply reveal_items(const AppHandle& app, const CommandRequest& call) {
  auto paths = required_string_list(call, "paths");
  if (!paths) return CommandReply::failure(paths.error().message);
  auto resolved = resolve_paths(*paths);
  if (!resolved) return CommandReply::failure(resolved.error().message);
  // An empty list succeeds without reaching the backend.
  if (resolved->empty()) return CommandReply::success();
  return reply(app.core().backend.reveal_items(*resolved));
}

}  // namespace

OpenerPlugin::OpenerPlugin(bool link_click, OpenOperation open)
    : link_click_(link_click), open_(std::move(open)) {}

Result<void> OpenerPlugin::open(const AppHandle& app, std::string_view target,
                                std::optional<std::string_view> program) const {
  // A supplied operation replaces the backend outright: its failure is returned, with no second
  // try through the backend.
  if (open_) return open_(target, program);
  return app.core().backend.open_address(target, program);
}

std::vector<std::string> OpenerPlugin::page_scripts() const {
  if (!link_click_) return {};
  return {std::string(scripts::link_click_js)};
}

std::optional<CommandReply> OpenerPlugin::handle_command(AppHandle& app,
                                                         const CommandRequest& call) {
  if (call.command == "open_url") {
    return open_in_scope(*this, app, call, OpenerScopeEntry::Kind::kUrl);
  }
  if (call.command == "open_path") {
    return open_in_scope(*this, app, call, OpenerScopeEntry::Kind::kPath);
  }
  if (call.command == "reveal_item_in_dir") return reveal_items(app, call);
  return std::nullopt;
}

Result<OpenerScope> opener_scope(const AppHandle& app, const std::vector<CommandGrant>& grants) {
  return app.gate().command_scope<OpenerScopeEntry>(kOpenerPluginName, grants, &opener_scope_entry);
}

bool url_in_scope(const AppHandle& app, std::string_view url,
                  std::optional<std::string_view> program) {
  // There is no command call here, hence no grants: the plugin-wide scope is used, and a scope
  // that cannot be built counts as a refusal.
  auto scope = app.gate().plugin_scope<OpenerScopeEntry>(kOpenerPluginName, &opener_scope_entry);
  return scope && scope_admits(*scope, OpenerScopeEntry::Kind::kUrl, url, program);
}

Result<void> open_through_opener(const AppHandle& app, std::string_view target,
                                 std::optional<std::string_view> program) {
  // The cast gives null when the plugin registered under this name is of another type; the backend
  // then opens the target directly. No scope is tested on this route.
  if (auto opener = std::dynamic_pointer_cast<OpenerPlugin>(app.plugin(kOpenerPluginName))) {
    return opener->open(app, target, program);
  }
  return app.core().backend.open_address(target, program);
}

// All or nothing, in input order with duplicates kept: for "/tmp/.." and then a missing path, the
// resolved "/" is discarded and only the error returned.
Result<std::vector<std::string>> resolve_paths(const std::vector<std::string>& paths) {
  std::vector<std::string> resolved;
  resolved.reserve(paths.size());
  for (const auto& path : paths) {
    // c_str() would end at the embedded NUL, so "/a\0b" would resolve as "/a".
    if (path.find('\0') != std::string::npos) {
      return make_error(std::error_code(EINVAL, std::generic_category()).message());
    }
    // With a null buffer realpath allocates the result by malloc, hence the free deleter.
    std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
    if (!real) return make_error(std::error_code(errno, std::generic_category()).message());
    resolved.emplace_back(real.get());
  }
  return resolved;
}

}  // namespace kv

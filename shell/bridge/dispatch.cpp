#include "shell/bridge/dispatch.h"

#include <type_traits>
#include <variant>

#include "shell/app.h"
#include "shell/commands/core_plugins.h"

namespace kv {

CallerOrigin classify_caller(std::string_view page_url, const OriginContext& origins) {
  auto url = Url::parse(page_url);
  // An opaque origin ("null") or any text that is no URL can only be remote.
  if (!url) return CallerOrigin::remote(std::string(page_url));
  return classify_origin(*url, origins);
}

namespace {

CommandReply answer_of(AppHandle& app, Plugin* target, const CommandRequest& request) {
  std::optional<CommandReply> answer;
  if (target) answer = target->handle_command(app, request);
  if (!answer) answer = CommandReply::failure(plugin_command_not_found(request.command));
  return std::move(*answer);
}

// Called on the main thread. A command that answers at once is answered
// here; any other goes to a worker, so that a slow one never stalls the
// window, and its answer comes back to the main thread.
void run_call(const AppHandle& app, std::string plugin, CommandRequest request,
              std::function<void(CommandReply)> reply) {
  if (auto target = app.plugin(plugin); target && target->answers_at_once(request.command)) {
    AppHandle handle(app);
    reply(answer_of(handle, target.get(), request));
    return;
  }
  app.core().bridge.workers().post([app = AppHandle(app), plugin = std::move(plugin),
                                    request = std::move(request),
                                    reply = std::move(reply)]() mutable {
    CommandReply answer = answer_of(app, app.plugin(plugin).get(), request);
    app.run_on_main([reply = std::move(reply), answer = std::move(answer)]() mutable {
      reply(std::move(answer));
    });
  });
}

}  // namespace

GateOutcome gate_outcome(const GateDecision& decision) {
  return std::visit(
      [](const auto& d) -> GateOutcome {
        using D = std::decay_t<decltype(d)>;
        if constexpr (std::is_same_v<D, GateReject>) {
          return GateRefusal{d.message};
        } else if constexpr (std::is_same_v<D, GateAppCall>) {
          // This program defines no application commands.
          return GateRefusal{app_command_not_found(d.command)};
        } else if constexpr (std::is_same_v<D, GateUnchecked>) {
          return GateTarget{d.plugin, d.command, {}, true};
        } else {
          return GateTarget{d.plugin, d.command, d.grants, false};
        }
      },
      decision);
}

void dispatch_call(const AppHandle& app, const GateDecision& decision, const WebViewLabels& labels,
                   CallArgs args, std::function<void(CommandReply)> reply) {
  GateOutcome outcome = gate_outcome(decision);
  if (auto* refusal = std::get_if<GateRefusal>(&outcome)) {
    return reply(CommandReply::failure(std::move(refusal->message)));
  }
  auto& target = std::get<GateTarget>(outcome);
  CommandRequest request{std::move(target.command),
                         std::move(args.args),
                         std::move(args.raw),
                         labels.window,
                         labels.webview,
                         std::move(target.grants),
                         labels.document};
  run_call(app, std::move(target.plugin), std::move(request), std::move(reply));
}

}  // namespace kv

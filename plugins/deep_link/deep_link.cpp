#include "plugins/deep_link/deep_link.h"

#include "shell/commands/args.h"

namespace kv {

std::optional<std::vector<Url>> DeepLinkState::current() const {
  std::lock_guard lock(mutex_);
  return current_;
}

void DeepLinkState::replace(std::vector<Url> urls) {
  std::optional<std::vector<Url>> previous;
  {
    std::lock_guard lock(mutex_);
    previous = std::exchange(current_, std::move(urls));
  }
  // `previous` is released here, outside the lock.
}

nlohmann::json deep_link_payload(const std::vector<Url>& urls) {
  nlohmann::json array = nlohmann::json::array();
  for (const auto& url : urls) array.push_back(url.href());
  return array;
}

std::vector<Url> parse_delivery(const std::vector<std::string>& texts) {
  std::vector<Url> urls;
  urls.reserve(texts.size());
  for (const auto& text : texts) {
    if (auto url = Url::parse(text)) urls.push_back(std::move(url).value());
  }
  return urls;
}

void deliver_deep_links(const AppHandle& app, DeepLinkState& state, std::vector<Url> urls) {
  // The bus notifies the pages under the web-view collection's lock and then
  // the native subscribers with no lock held. A refused notification must
  // not keep the list from being stored.
  (void)app.events().emit(std::string(kDeepLinkEvent), deep_link_payload(urls).dump());
  // Only after the subscribers: one that reads the current list during its
  // notification still sees the previous delivery.
  state.replace(std::move(urls));
}

Result<void> DeepLinkPlugin::initialize(AppHandle& app, const nlohmann::json* config) {
  auto state = std::make_shared<DeepLinkState>(config ? *config : nlohmann::json());
  if (!app.manage(std::move(state))) {
    return make_error("the deep-link receiver's state is already installed");
  }
  return success();
}

void DeepLinkPlugin::on_event(AppHandle& app, const RunEvent& event) {
  if (event.kind != RunEvent::Kind::kOpenedUrls) return;
  auto state = app.try_state<DeepLinkState>();
  if (!state) return;  // not initialised in this application
  deliver_deep_links(app, *state, parse_delivery(event.urls));
}

std::optional<CommandReply> DeepLinkPlugin::handle_command(AppHandle& app,
                                                           const CommandRequest& call) {
  if (call.command == "get_current") {
    auto state = app.try_state<DeepLinkState>();
    const auto current = state ? state->current() : std::nullopt;
    if (!current) return CommandReply::success(nullptr);
    return CommandReply::success(deep_link_payload(*current));
  }
  if (call.command == "register" || call.command == "unregister" ||
      call.command == "is_registered") {
    if (auto protocol = required_string(call, "protocol"); !protocol) {
      return CommandReply::failure(protocol.error().message);
    }
    // The scheme is declared by the installed .desktop file; nothing can be
    // registered or queried at run time.
    return CommandReply::failure("unsupported platform");
  }
  return std::nullopt;
}

}  // namespace kv

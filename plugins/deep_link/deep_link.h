// The deep-link receiver: takes the URLs that the system asks the running
// application to open, publishes each delivery as "deep-link://new-url" to
// pages and native subscribers, and keeps the latest delivery for pages.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/url.h"
#include "shell/app.h"
#include "shell/plugin.h"

namespace kv {

inline constexpr std::string_view kDeepLinkPluginName = "deep-link";
inline constexpr std::string_view kDeepLinkEvent = "deep-link://new-url";

// The receiver's per-application state, in the application's managed state.
// It holds no copy of the application handle: every call that needs one is
// given it, and a copy here would make the application own itself.
class DeepLinkState {
 public:
  explicit DeepLinkState(nlohmann::json config) : config_(std::move(config)) {}

  // None before the first delivery; afterwards the latest delivery's list,
  // which may be empty.
  std::optional<std::vector<Url>> current() const;
  void replace(std::vector<Url> urls);

  // The "deep-link" configuration entry (null when there is none). The
  // scheme is declared to the desktop by the installed .desktop file, so the
  // receiver keeps it without acting on it.
  const nlohmann::json& config() const { return config_; }

 private:
  mutable std::mutex mutex_;
  std::optional<std::vector<Url>> current_;
  nlohmann::json config_;
};

// The notification's payload: a JSON array of the URLs' serialisations.
nlohmann::json deep_link_payload(const std::vector<Url>& urls);

// The texts as the system handed them over, each parsed as an absolute URL;
// texts that do not parse are dropped.
std::vector<Url> parse_delivery(const std::vector<std::string>& texts);

class DeepLinkPlugin : public Plugin {
 public:
  std::string_view name() const override { return kDeepLinkPluginName; }
  Result<void> initialize(AppHandle& app, const nlohmann::json* config) override;
  void on_event(AppHandle& app, const RunEvent& event) override;
  std::optional<CommandReply> handle_command(AppHandle& app, const CommandRequest& call) override;
};

// One delivery: pages, then native subscribers, then the current list.
void deliver_deep_links(const AppHandle& app, DeepLinkState& state, std::vector<Url> urls);

}  // namespace kv

// Plugins: named parts of the application that the shell initialises, asks
// for page scripts and commands, and notifies of the event loop's events.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "policy/policy.h"

namespace kv {

class AppHandle;

// One command call that passed the call gate.
struct CommandRequest {
  std::string command;                  // the command name, after "|"
  nlohmann::json args;                  // the JSON payload (null with a raw body)
  std::optional<std::string> raw_body;  // an application/octet-stream payload
  std::string window_label;
  std::string webview_label;
  std::vector<CommandGrant> grants;  // the grants that permitted the call
  uint64_t document = 0;             // the calling document (EventBus::document)
};

// A command's answer: a JSON value, or raw bytes; `ok` false sends it to the
// page's error callback.
struct CommandReply {
  bool ok = true;
  nlohmann::json value;
  std::optional<std::string> raw;

  static CommandReply success(nlohmann::json v = nullptr) { return {true, std::move(v), {}}; }
  static CommandReply bytes(std::string b) { return {true, nullptr, std::move(b)}; }
  static CommandReply failure(std::string message) { return {false, std::move(message), {}}; }
};

// Notifications of the event loop that reach every plugin in list order.
struct RunEvent {
  enum class Kind { kReady, kOpenedUrls, kReopen, kExitRequested, kExit };
  Kind kind;
  std::vector<std::string> urls;  // kOpenedUrls: the texts as the system gave them
};

class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string_view name() const = 0;

  // Called once, in list order, before the event loop starts; `config` is the
  // plugin's entry of the configuration's plugin settings, if any.
  virtual Result<void> initialize(AppHandle& app, const nlohmann::json* config) {
    (void)app;
    (void)config;
    return success();
  }

  // Scripts added to every top-level document, after the shell's own.
  virtual std::vector<std::string> page_scripts() const { return {}; }

  // Whether a navigation of a web view to `url` may go ahead.
  virtual bool on_navigation(std::string_view url) {
    (void)url;
    return true;
  }

  virtual void on_event(AppHandle& app, const RunEvent& event) {
    (void)app;
    (void)event;
  }

  // Whether `command` is answered from values at hand, without blocking or
  // touching windows: such a call runs on the main thread as it arrives,
  // which spares it two thread hand-offs that cost more than the work.
  virtual bool answers_at_once(std::string_view command) const {
    (void)command;
    return false;
  }

  // Runs on a worker thread, or on the main thread for a command that
  // answers_at_once(). nullopt: the plugin has no such command.
  virtual std::optional<CommandReply> handle_command(AppHandle& app, const CommandRequest& call) {
    (void)app;
    (void)call;
    return std::nullopt;
  }
};

}  // namespace kv

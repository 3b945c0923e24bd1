// A backend without a toolkit for the fuzz targets: it has a "main" web view
// and records what it is asked to do; main-thread work runs at once.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "policy/policy.h"
#include "shell/app.h"
#include "shell/backend.h"

namespace kv::fuzz {

class RecordingBackend : public Backend {
 public:
  Result<void> create_event_loop(const AppIdentity&) override { return success(); }
  Result<void> set_menu(const menu::Menu&) override { return success(); }
  int run(int, char**, LoopCallbacks) override { return 0; }
  Result<void> create_window(const WindowDefinition&, const WebViewSetup&) override {
    return success();
  }
  bool has_webview(const std::string& label) const override { return label == "main"; }
  Result<void> navigate(const std::string& label, const std::string& url) override {
    std::lock_guard lock(mutex);
    navigations.push_back(label + " " + url);
    return success();
  }
  void evaluate_script(const std::string&, const std::string&) override { ++scripts; }
  std::optional<WindowState> window_state(const std::string&) const override {
    return std::nullopt;
  }
  void toggle_maximize(const std::string&) override { ++toggles; }
  Result<void> reveal_items(const std::vector<std::string>&) override {
    ++reveals;
    return success();
  }
  Result<void> open_address(std::string_view, std::optional<std::string_view>) override {
    ++opens;
    return success();
  }
  void run_on_main(std::function<void()> task) override { task(); }

  // Everything a command could have done; the fuzz targets call from one
  // thread at a time, and commands' main-thread work runs inline.
  std::mutex mutex;  // commands run on two workers
  std::vector<std::string> navigations;
  std::atomic<int> scripts = 0, toggles = 0, reveals = 0, opens = 0;
};

// A core over `backend` with the compiled-in policy, as the program builds it.
inline std::shared_ptr<AppCore> make_core(Backend& backend) {
  Context context;
  context.policy = std::move(build_command_policy()).value();
  return std::make_shared<AppCore>(std::move(context), backend);
}

}  // namespace kv::fuzz

// A backend without a toolkit: run() plays the event loop's notifications
// that a test asks for and records what the shell asked of it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "shell/backend.h"

namespace kv::testing {

class FakeBackend : public Backend {
 public:
  Result<void> create_event_loop(const AppIdentity& identity) override {
    log.push_back("create_event_loop " + identity.identifier);
    if (fail_event_loop) return make_error("no display");
    return success();
  }
  Result<void> set_menu(const menu::Menu& menu) override {
    log.push_back("set_menu " + std::to_string(menu.submenus.size()));
    return success();
  }
  int run(int, char**, LoopCallbacks callbacks) override {
    log.push_back("run");
    this->callbacks = std::move(callbacks);
    if (script) script(this->callbacks);
    return exit_status;
  }
  Result<void> create_window(const WindowDefinition& definition,
                             const WebViewSetup& setup) override {
    log.push_back("create_window " + definition.label);
    if (fail_window) return make_error("window failed");
    windows.push_back(definition.label);
    scripts = setup.page_scripts;
    return success();
  }
  bool has_webview(const std::string& label) const override {
    for (const auto& w : windows) {
      if (w == label) return true;
    }
    return false;
  }
  Result<void> navigate(const std::string& label, const std::string& url) override {
    navigations.push_back(label + " " + url);
    return success();
  }
  void evaluate_script(const std::string& label, const std::string& script) override {
    evaluated.push_back(label + " " + script);
  }
  void run_on_main(std::function<void()> task) override { task(); }
  std::optional<WindowState> window_state(const std::string& label) const override {
    if (!has_webview(label)) return std::nullopt;
    return state;
  }
  void toggle_maximize(const std::string& label) override { log.push_back("toggle_maximize " + label); }
  Result<void> reveal_items(const std::vector<std::string>& paths) override {
    revealed = paths;
    return success();
  }

  WindowState state;
  std::vector<std::string> revealed;

  std::function<void(LoopCallbacks&)> script;
  LoopCallbacks callbacks;
  bool fail_event_loop = false;
  bool fail_window = false;
  int exit_status = 0;
  std::vector<std::string> log, windows, navigations, evaluated, scripts;
};

}  // namespace kv::testing

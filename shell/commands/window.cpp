/*
 * Answers reads of window state from tables that map a command name to a function picking one
 * value out of a WindowState. A read finds its getter, settles the label, fetches a snapshot
 * through call_on_main and applies the getter to that snapshot afterwards. The window and web-view
 * handlers share this route and differ in table, default label and the word used in the error. The
 * maximise toggle is handled apart, because it acts on the window inside its main-thread call.
 */
#include "shell/commands/window.h"

#include <functional>
#include <map>
#include <string_view>

#include "shell/app.h"
#include "shell/bridge/main_call.h"
#include "shell/commands/args.h"

namespace kv {
namespace {

using Getter = std::function<nlohmann::json(const WindowState&)>;

nlohmann::json size_json(const PhysicalSize& s) {
  // nlohmann::json turns a list of pairs that start with strings into an object, so this is
  // {"width": 800, "height": 600} rather than an array of arrays.
  return {{"width", s.width}, {"height", s.height}};
}
nlohmann::json position_json(const PhysicalPosition& p) {
  return {{"x", p.x}, {"y", p.y}};
}

// The table is built on the first call, once even if several threads arrive together, and is only
// read afterwards. Its keys are views of string literals, which last as long as the program.
const std::map<std::string_view, Getter>& window_getters() {
  static const std::map<std::string_view, Getter> getters = {
      {"title", [](const WindowState& s) { return nlohmann::json(s.title); }},
      {"inner_size", [](const WindowState& s) { return size_json(s.inner_size); }},
      {"outer_size", [](const WindowState& s) { return size_json(s.outer_size); }},
      {"inner_position", [](const WindowState& s) { return position_json(s.inner_position); }},
      {"outer_position", [](const WindowState& s) { return position_json(s.outer_position); }},
      {"is_focused", [](const WindowState& s) { return nlohmann::json(s.focused); }},
      {"is_maximized", [](const WindowState& s) { return nlohmann::json(s.maximized); }},
      {"is_minimized", [](const WindowState& s) { return nlohmann::json(s.minimized); }},
      {"is_fullscreen", [](const WindowState& s) { return nlohmann::json(s.fullscreen); }},
      {"is_visible", [](const WindowState& s) { return nlohmann::json(s.visible); }},
      {"is_decorated", [](const WindowState& s) { return nlohmann::json(s.decorated); }},
      {"is_resizable", [](const WindowState& s) { return nlohmann::json(s.resizable); }},
      {"is_maximizable", [](const WindowState& s) { return nlohmann::json(s.maximizable); }},
      {"is_minimizable", [](const WindowState& s) { return nlohmann::json(s.minimizable); }},
      {"is_closable", [](const WindowState& s) { return nlohmann::json(s.closable); }},
      {"is_enabled", [](const WindowState& s) { return nlohmann::json(s.enabled); }},
      {"scale_factor", [](const WindowState& s) { return nlohmann::json(s.scale_factor); }},
      {"theme",
       [](const WindowState& s) {
         // An empty theme reaches the page as null, not as an empty string.
         return s.theme.empty() ? nlohmann::json(nullptr) : nlohmann::json(s.theme);
       }},
  };
  return getters;
}

const std::map<std::string_view, Getter>& webview_getters() {
  static const std::map<std::string_view, Getter> getters = {
      {"webview_size", [](const WindowState& s) { return size_json(s.webview_size); }},
      {"webview_position", [](const WindowState& s) { return position_json(s.webview_position); }},
  };
  return getters;
}

// The label a command acts on, and an error reply when there is none.
Result<std::string> target_label(const CommandRequest& call, const std::string& own) {
  auto label = optional_string(call, "label");
  if (!label) return label.error();
  // An absent or null "label" falls back to the caller's own; one of another type has already
  // returned an error.
  return label->value_or(own);
}

std::optional<CommandReply> read_state(AppHandle& app, const CommandRequest& call,
                                       const std::map<std::string_view, Getter>& getters,
                                       const std::string& own_label, std::string_view kind) {
  // Looked up before the label, so a command outside the table gives nullopt whatever its
  // arguments are.
  auto getter = getters.find(call.command);
  if (getter == getters.end()) return std::nullopt;
  auto label = target_label(call, own_label);
  if (!label) return CommandReply::failure(label.error().message);
  Backend& backend = app.core().backend;
  // The answer has two layers: the outer one is empty when the call brought no result, the inner
  // one when the backend has no state for the label. Both are reported as not found.
  auto state = call_on_main<std::optional<WindowState>>(
      backend, [&backend, l = *label] { return backend.window_state(l); });
  if (!state || !*state) {
    return CommandReply::failure(std::string(kind) + " not found: " + *label);
  }
  // The getter reads the snapshot, not the live window, so the value may already be out of date
  // when the page gets it.
  return CommandReply::success(getter->second(**state));
}

}  // namespace

std::optional<CommandReply> handle_window_command(AppHandle& app, const CommandRequest& call) {
  if (call.command == "internal_toggle_maximize") {
    auto label = target_label(call, call.window_label);
    if (!label) return CommandReply::failure(label.error().message);
    Backend& backend = app.core().backend;
    // The existence check and the toggle share one main-thread call; as two calls they would leave
    // a gap in which the window could go.
    auto found = call_on_main<bool>(backend, [&backend, l = *label] {
      if (!backend.window_state(l)) return false;
      backend.toggle_maximize(l);
      return true;
    });
    // A call that brought no result counts as a window that was not found.
    if (!found.value_or(false)) return CommandReply::failure("window not found: " + *label);
    return CommandReply::success();
  }
  return read_state(app, call, window_getters(), call.window_label, "window");
}

std::optional<CommandReply> handle_webview_command(AppHandle& app, const CommandRequest& call) {
  // The default is the calling web view's label, not its window's.
  return read_state(app, call, webview_getters(), call.webview_label, "webview");
}

}  // namespace kv

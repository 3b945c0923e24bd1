#include "shell/config.h"

#include <cctype>
#include <limits>
#include <set>

#include "base/url.h"

namespace kv {

const nlohmann::json* CompiledConfig::plugin_config(std::string_view name) const {
  auto it = plugins.find(name);
  return it == plugins.end() ? nullptr : &it->second;
}

namespace {

using json = nlohmann::json;

Error expected(std::string_view what) {
  return make_error("expected " + std::string(what));
}

// One overload per value type; the key table below picks the overload by
// the member's type, so adding a key needs no new parsing code.
Result<void> read(const json& j, bool& out) {
  if (!j.is_boolean()) return expected("a flag");
  out = j.get<bool>();
  return success();
}

Result<void> read(const json& j, double& out) {
  if (!j.is_number()) return expected("a number");
  out = j.get<double>();
  return success();
}

template <class Int>
Result<void> read_whole(const json& j, Int& out, std::string_view what) {
  // Literals built in code are signed integers, parsed text is unsigned.
  const bool whole = j.is_number_unsigned() || (j.is_number_integer() && j.get<int64_t>() >= 0);
  if (!whole || j.get<uint64_t>() > std::numeric_limits<Int>::max()) return expected(what);
  out = static_cast<Int>(j.get<uint64_t>());
  return success();
}

Result<void> read(const json& j, uint32_t& out) {
  return read_whole(j, out, "a whole number");
}
Result<void> read(const json& j, uint8_t& out) {
  return read_whole(j, out, "a byte (0-255)");
}

Result<void> read(const json& j, std::string& out) {
  if (!j.is_string()) return expected("a text");
  out = j.get<std::string>();
  return success();
}

Result<void> read(const json& j, WebAddress& out) {
  if (!j.is_string()) return expected("a web address");
  out = parse_web_address(j.get_ref<const std::string&>());
  return success();
}

template <class E, size_t N>
Result<void> read_enum(const json& j, E& out, const std::pair<std::string_view, E> (&names)[N]) {
  if (j.is_string()) {
    for (const auto& [name, value] : names) {
      if (j.get_ref<const std::string&>() == name) {
        out = value;
        return success();
      }
    }
  }
  std::string list;
  for (const auto& [name, value] : names)
    list += (list.empty() ? "\"" : ", \"") + std::string(name) + "\"";
  return expected("one of " + list);
}

Result<void> read(const json& j, Theme& out) {
  return read_enum(j, out, {{"light", Theme::kLight}, {"dark", Theme::kDark}});
}

Result<void> read(const json& j, TitleBarStyle& out) {
  return read_enum(j, out,
                   {{"visible", TitleBarStyle::kVisible},
                    {"transparent", TitleBarStyle::kTransparent},
                    {"overlay", TitleBarStyle::kOverlay}});
}

Result<void> read(const json& j, BackgroundThrottling& out) {
  return read_enum(j, out,
                   {{"disabled", BackgroundThrottling::kDisabled},
                    {"suspend", BackgroundThrottling::kSuspend},
                    {"throttle", BackgroundThrottling::kThrottle}});
}

Result<void> read(const json& j, ScrollBarStyle& out) {
  return read_enum(
      j, out,
      {{"default", ScrollBarStyle::kDefault}, {"fluentOverlay", ScrollBarStyle::kFluentOverlay}});
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "#rrggbb", "#rrggbbaa", [r, g, b] or [r, g, b, a].
Result<void> read(const json& j, Color& out) {
  static constexpr std::string_view kWhat = "a colour (\"#rrggbb[aa]\" or [r, g, b[, a]])";
  uint8_t bytes[4] = {0, 0, 0, 255};
  if (j.is_string()) {
    const std::string& s = j.get_ref<const std::string&>();
    if ((s.size() != 7 && s.size() != 9) || s[0] != '#') return expected(kWhat);
    for (size_t i = 1; i < s.size(); i += 2) {
      int hi = hex_digit(s[i]), lo = hex_digit(s[i + 1]);
      if (hi < 0 || lo < 0) return expected(kWhat);
      bytes[i / 2] = static_cast<uint8_t>(hi * 16 + lo);
    }
  } else if (j.is_array() && (j.size() == 3 || j.size() == 4)) {
    for (size_t i = 0; i < j.size(); ++i) {
      if (!read(j[i], bytes[i])) return expected(kWhat);
    }
  } else {
    return expected(kWhat);
  }
  out = {bytes[0], bytes[1], bytes[2], bytes[3]};
  return success();
}

Result<void> read(const json& j, std::array<uint8_t, 16>& out) {
  if (!j.is_array() || j.size() != out.size()) return expected("an array of 16 bytes");
  for (size_t i = 0; i < out.size(); ++i) {
    if (!read(j[i], out[i])) return expected("an array of 16 bytes");
  }
  return success();
}

template <class T>
Result<void> read(const json& j, std::vector<T>& out);
template <class T>
Result<void> read(const json& j, std::optional<T>& out);

// Reads the named members of an object; absent members keep their values,
// unknown ones are errors.
template <class... Fields>
Result<void> read_object(const json& j, std::string_view what, Fields&&... fields) {
  if (!j.is_object()) return expected(what);
  for (const auto& item : j.items()) {
    const std::string& key = item.key();
    const json& value = item.value();
    bool known = false;
    Result<void> result = success();
    auto try_field = [&](auto& field) {
      if (known || key != field.first) return;
      known = true;
      result = read(value, field.second);
    };
    (try_field(fields), ...);
    if (!known) return make_error("unknown key \"" + key + "\" in " + std::string(what));
    if (!result) return make_error("\"" + key + "\": " + result.error().message);
  }
  return success();
}

Result<void> read(const json& j, LogicalPosition& out) {
  return read_object(j, "a position {x, y}", std::pair<std::string_view, double&>{"x", out.x},
                     std::pair<std::string_view, double&>{"y", out.y});
}

// A flag, or a margin {width, height} in whole logical pixels.
Result<void> read(const json& j, PreventOverflow& out) {
  if (j.is_boolean()) {
    out = j.get<bool>();
    return success();
  }
  PreventOverflowMargin margin;
  Result<void> r = read_object(j, "a flag or a margin {width, height}",
                               std::pair<std::string_view, uint32_t&>{"width", margin.width},
                               std::pair<std::string_view, uint32_t&>{"height", margin.height});
  if (!r) return r;
  out = margin;
  return success();
}

Result<void> read(const json& j, WindowEffects& out) {
  return read_object(j, "window effects {effects, state, radius, color}",
                     std::pair<std::string_view, std::vector<std::string>&>{"effects", out.effects},
                     std::pair<std::string_view, std::optional<std::string>&>{"state", out.state},
                     std::pair<std::string_view, std::optional<double>&>{"radius", out.radius},
                     std::pair<std::string_view, std::optional<Color>&>{"color", out.color});
}

template <class T>
Result<void> read(const json& j, std::vector<T>& out) {
  if (!j.is_array()) return expected("an array");
  std::vector<T> items(j.size());
  for (size_t i = 0; i < j.size(); ++i) {
    Result<void> r = read(j[i], items[i]);
    if (!r) return make_error("item " + std::to_string(i) + ": " + r.error().message);
  }
  out = std::move(items);
  return success();
}

// null stands for "none", as an absent key does.
template <class T>
Result<void> read(const json& j, std::optional<T>& out) {
  if (j.is_null()) {
    out.reset();
    return success();
  }
  T value{};
  Result<void> r = read(j, value);
  if (!r) return r;
  out = std::move(value);
  return success();
}

using Reader = Result<void> (*)(const json&, WindowDefinition&);

template <auto Member>
Result<void> member(const json& j, WindowDefinition& w) {
  return read(j, w.*Member);
}

Result<void> read_label(const json& j, WindowDefinition& w) {
  std::string label;
  if (Result<void> r = read(j, label); !r) return r;
  // Labels name windows in commands and events; keep them to a plain alphabet.
  bool valid = !label.empty();
  for (char c : label) {
    valid = valid && (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '/' ||
                      c == ':' || c == '_');
  }
  if (!valid) return expected("a non-empty label of letters, digits, '-', '/', ':' and '_'");
  w.label = std::move(label);
  return success();
}

Result<void> read_proxy_url(const json& j, WindowDefinition& w) {
  if (j.is_null()) {
    w.proxy_url.reset();
    return success();
  }
  if (!j.is_string()) return expected("an absolute URL");
  Result<Url> url = Url::parse(j.get_ref<const std::string&>());
  if (!url) return expected("an absolute URL");
  w.proxy_url = url->href();
  return success();
}

struct Key {
  std::string_view name;
  std::array<std::string_view, 2> aliases;
  Reader read;
};

using W = WindowDefinition;
constexpr Key kKeys[] = {
    {"label", {}, read_label},
    {"create", {}, member<&W::create>},
    {"url", {}, member<&W::url>},
    {"userAgent", {"user-agent"}, member<&W::user_agent>},
    {"dragDropEnabled", {"drag-drop-enabled"}, member<&W::drag_drop_enabled>},
    {"center", {}, member<&W::center>},
    {"x", {}, member<&W::x>},
    {"y", {}, member<&W::y>},
    {"width", {}, member<&W::width>},
    {"height", {}, member<&W::height>},
    {"minWidth", {"min-width"}, member<&W::min_width>},
    {"minHeight", {"min-height"}, member<&W::min_height>},
    {"maxWidth", {"max-width"}, member<&W::max_width>},
    {"maxHeight", {"max-height"}, member<&W::max_height>},
    {"preventOverflow", {"prevent-overflow"}, member<&W::prevent_overflow>},
    {"resizable", {}, member<&W::resizable>},
    {"maximizable", {}, member<&W::maximizable>},
    {"minimizable", {}, member<&W::minimizable>},
    {"closable", {}, member<&W::closable>},
    {"title", {}, member<&W::title>},
    {"fullscreen", {}, member<&W::fullscreen>},
    {"focus", {}, member<&W::focus>},
    {"focusable", {}, member<&W::focusable>},
    {"transparent", {}, member<&W::transparent>},
    {"maximized", {}, member<&W::maximized>},
    {"visible", {}, member<&W::visible>},
    {"decorations", {}, member<&W::decorations>},
    {"alwaysOnBottom", {"always-on-bottom"}, member<&W::always_on_bottom>},
    {"alwaysOnTop", {"always-on-top"}, member<&W::always_on_top>},
    {"visibleOnAllWorkspaces",
     {"visible-on-all-workspaces"},
     member<&W::visible_on_all_workspaces>},
    {"contentProtected", {"content-protected"}, member<&W::content_protected>},
    {"skipTaskbar", {"skip-taskbar"}, member<&W::skip_taskbar>},
    {"windowClassname", {}, member<&W::window_classname>},
    {"theme", {}, member<&W::theme>},
    {"titleBarStyle", {"title-bar-style"}, member<&W::title_bar_style>},
    {"trafficLightPosition", {"traffic-light-position"}, member<&W::traffic_light_position>},
    {"hiddenTitle", {"hidden-title"}, member<&W::hidden_title>},
    {"acceptFirstMouse", {"accept-first-mouse"}, member<&W::accept_first_mouse>},
    {"tabbingIdentifier", {"tabbing-identifier"}, member<&W::tabbing_identifier>},
    {"additionalBrowserArgs", {"additional-browser-args"}, member<&W::additional_browser_args>},
    {"shadow", {}, member<&W::shadow>},
    {"windowEffects", {"window-effects"}, member<&W::window_effects>},
    {"incognito", {}, member<&W::incognito>},
    {"parent", {}, member<&W::parent>},
    {"proxyUrl", {"proxy-url"}, read_proxy_url},
    {"zoomHotkeysEnabled", {"zoom-hotkeys-enabled"}, member<&W::zoom_hotkeys_enabled>},
    {"browserExtensionsEnabled",
     {"browser-extensions-enabled"},
     member<&W::browser_extensions_enabled>},
    {"useHttpsScheme", {"use-https-scheme"}, member<&W::use_https_scheme>},
    {"devtools", {}, member<&W::devtools>},
    {"backgroundColor", {"background-color"}, member<&W::background_color>},
    {"backgroundThrottling", {"background-throttling"}, member<&W::background_throttling>},
    {"javascriptDisabled", {"javascript-disabled"}, member<&W::javascript_disabled>},
    {"allowLinkPreview", {"allow-link-preview"}, member<&W::allow_link_preview>},
    {"disableInputAccessoryView",
     {"disable-input-accessory-view", "disable_input_accessory_view"},
     member<&W::disable_input_accessory_view>},
    {"dataDirectory", {"data-directory"}, member<&W::data_directory>},
    {"dataStoreIdentifier", {"data-store-identifier"}, member<&W::data_store_identifier>},
    {"scrollBarStyle", {"scroll-bar-style"}, member<&W::scroll_bar_style>},
    {"activityName", {"activity-name"}, member<&W::activity_name>},
    {"createdByActivityName", {"created-by-activity-name"}, member<&W::created_by_activity_name>},
    {"requestedBySceneIdentifier",
     {"requested-by-scene-identifier"},
     member<&W::requested_by_scene_identifier>},
    {"generalAutofillEnabled", {"general-autofill-enabled"}, member<&W::general_autofill_enabled>},
};

const Key* find_key(std::string_view name) {
  for (const Key& key : kKeys) {
    if (key.name == name || key.aliases[0] == name || key.aliases[1] == name) return &key;
  }
  return nullptr;
}

}  // namespace

Result<WindowDefinition> window_definition_from_json(const nlohmann::json& object) {
  if (!object.is_object()) return make_error("a window definition must be a JSON object");
  WindowDefinition window;
  std::set<std::string_view> seen;
  for (const auto& [name, value] : object.items()) {
    const Key* key = find_key(name);
    if (key == nullptr) return make_error("unknown window key \"" + name + "\"");
    // A key and its alias together would make the result depend on key order.
    if (!seen.insert(key->name).second) {
      return make_error("window key \"" + std::string(key->name) + "\" is given twice");
    }
    if (Result<void> r = key->read(value, window); !r) {
      return make_error("window key \"" + name + "\": " + r.error().message);
    }
  }
  return window;
}

}  // namespace kv

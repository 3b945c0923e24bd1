/*
 * Builds the script texts injected into web views by filling placeholders in embedded JavaScript
 * constants. Both assembling functions go through replace_all; text values pass through js_string
 * first, while the record limit goes in as bare digits. The page transport and the isolated
 * world's script receive the same invoke key and the same limit, so a change to how either is
 * filled in belongs in both. The command groups' scripts are handed out without substitution.
 */
#include "shell/bridge/page_scripts.h"

#include "shell/bridge/json.h"
#include "shell/limits.h"

namespace kv::scripts {
// Namespace-scope constants have internal linkage by default; extern lets these names refer to
// definitions in another translation unit.
extern const std::string_view native_channel_js;
extern const std::string_view native_channel_world_js;
extern const std::string_view bridge_marker_js;
extern const std::string_view bridge_transport_js;
extern const std::string_view bridge_labels_js;
extern const std::string_view bridge_core_js;
extern const std::string_view path_data_js;
extern const std::string_view event_record_js;
extern const std::string_view drag_region_js;
extern const std::string_view print_js;
}  // namespace kv::scripts

namespace kv {
namespace {

// Pages see no prototype freeze: that setting is off in this program.
constexpr std::string_view kFreezePrototype = "";
constexpr std::string_view kPattern = "brownfield";

// Copies the text in one left-to-right pass, so an inserted value is not searched again within the
// same call. For "a=T;b=T" with token "T" and value "1", the result is "a=1;b=1". The token must
// not be empty, or the search position would never advance.
std::string replace_all(std::string_view text, std::string_view token, std::string_view value) {
  std::string out;
  out.reserve(text.size() + value.size());
  size_t from = 0;
  for (size_t at = text.find(token); at != std::string_view::npos; at = text.find(token, from)) {
    out.append(text.substr(from, at - from)).append(value);
    from = at + token.size();
  }
  // The tail after the last match, or the whole text when the token does not occur.
  out.append(text.substr(from));
  return out;
}

// Values are written as JSON strings, so that no label can end the literal.
std::string js_string(std::string_view value) {
  return json_text(std::string(value));
}

}  // namespace

std::vector<std::string> shell_page_scripts(std::string_view invoke_key,
                                            std::string_view window_label,
                                            std::string_view webview_label) {
  std::string labels =
      replace_all(scripts::bridge_labels_js, "__KV_WINDOW_LABEL__", js_string(window_label));
  labels = replace_all(labels, "__KV_WEBVIEW_LABEL__", js_string(webview_label));
  std::string core =
      replace_all(scripts::bridge_core_js, "__KV_FREEZE_PROTOTYPE__", kFreezePrototype);
  core = replace_all(core, "__KV_PATTERN__", js_string(kPattern));
  return {
      std::string(scripts::native_channel_js),
      std::string(scripts::bridge_marker_js),
      replace_all(
          replace_all(scripts::bridge_transport_js, "__KV_INVOKE_KEY__", js_string(invoke_key)),
          "__KV_MAX_CHANNEL_RECORD__", std::to_string(limits::kMaxChannelRecord)),
      std::move(labels),
      std::move(core),
  };
}

std::string channel_world_script(std::string_view invoke_key) {
  return replace_all(
      replace_all(scripts::native_channel_world_js, "__KV_INVOKE_KEY__", js_string(invoke_key)),
      "__KV_MAX_CHANNEL_RECORD__", std::to_string(limits::kMaxChannelRecord));
}

std::string_view path_group_script() {
  return scripts::path_data_js;
}
std::string_view event_group_script() {
  return scripts::event_record_js;
}
std::string_view window_group_script() {
  return scripts::drag_region_js;
}
std::string_view webview_group_script() {
  return scripts::print_js;
}

}  // namespace kv

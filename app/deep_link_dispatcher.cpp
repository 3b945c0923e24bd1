#include "app/deep_link_dispatcher.h"

#include <nlohmann/json.hpp>

#include "app/config.h"
#include "base/form_urlencoded.h"
#include "plugins/opener/opener.h"

namespace kv {
namespace {

constexpr std::string_view kScheme = "kestrovane";
constexpr std::string_view kAuthHost = "auth";
constexpr std::string_view kOpenHost = "open";
constexpr std::string_view kTokenKey = "token";
constexpr std::string_view kAddressKey = "url";
const std::string kMainWindow = "main";

// The first value of `key`; later pairs of the same name are not looked at.
std::optional<std::string> first_value(const form_urlencoded::Pairs& pairs, std::string_view key) {
  for (const auto& [name, value] : pairs) {
    if (name == key) return value;
  }
  return std::nullopt;
}

void complete_sign_in(const AppHandle& app, std::string_view token) {
  std::string target(desktop_auth_url());
  target.append("?token=").append(form_urlencoded::serialize_bytes(token));
  auto url = Url::parse(target);
  // The window is left as it is (not shown or raised): only its content
  // changes. A failed navigation is dropped.
  if (url && app.has_webview(kMainWindow)) (void)app.navigate(kMainWindow, *url);
}

// The scope is tested on the address as the link gave it; the handler gets
// the URL parser's serialisation of it (a space becomes "%20").
void open_outside(const AppHandle& app, std::string_view address) {
  if (!url_in_scope(app, address, std::nullopt)) return;
  if (auto opened = address_to_open(address)) {
    (void)open_through_opener(app, *opened, std::nullopt);
  }
}

void handle_one(const AppHandle& app, const Url& url) {
  if (url.scheme() != kScheme || !url.has_host()) return;
  // Hosts of this scheme are opaque: "AUTH" is not "auth".
  const std::string host = url.hostname();
  const bool auth = host == kAuthHost;
  if (!auth && host != kOpenHost) return;
  const auto pairs = form_urlencoded::parse(url.query().value_or(""));
  if (auth) {
    if (auto token = first_value(pairs, kTokenKey)) complete_sign_in(app, *token);
  } else {
    if (auto address = first_value(pairs, kAddressKey)) open_outside(app, *address);
  }
}

}  // namespace

void handle_deep_link(const AppHandle& app, std::vector<Url> urls) {
  for (const auto& url : urls) handle_one(app, url);
}

std::optional<std::vector<Url>> parse_deep_link_payload(std::string_view payload) {
  const auto json = nlohmann::json::parse(payload, nullptr, /*allow_exceptions=*/false);
  if (!json.is_array()) return std::nullopt;
  std::vector<Url> urls;
  urls.reserve(json.size());
  for (const auto& item : json) {
    if (!item.is_string()) return std::nullopt;
    auto url = Url::parse(item.get_ref<const std::string&>());
    if (!url) return std::nullopt;
    urls.push_back(std::move(url).value());
  }
  return urls;
}

void handle_deep_link_notification(const AppHandle& app, std::string_view payload) {
  if (auto urls = parse_deep_link_payload(payload)) handle_deep_link(app, std::move(*urls));
}

}  // namespace kv

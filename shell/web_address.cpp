/*
 * Parses the address once and lets its scheme pick the kind; text that does not parse as a URL is
 * kept unchanged.
 */
#include "shell/web_address.h"

#include "base/url.h"

namespace kv {

WebAddress parse_web_address(std::string_view text) {
  Result<Url> url = Url::parse(text);
  if (!url) return {WebAddress::Kind::kApp, std::string(text)};
  const std::string& scheme = url->scheme();
  const bool web = scheme == "http" || scheme == "https";
  return {web ? WebAddress::Kind::kExternal : WebAddress::Kind::kCustomProtocol, url->href()};
}

}  // namespace kv

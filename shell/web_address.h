// The address a window loads: a web page, a page under another URL scheme,
// or a path inside the application, served from the embedded assets.
#pragma once

#include <string>
#include <string_view>

namespace kv {

struct WebAddress {
  enum class Kind {
    kExternal,        // an absolute http: or https: URL
    kCustomProtocol,  // an absolute URL under any other scheme
    kApp,             // a path resolved against the shell's own origin
  };
  Kind kind = Kind::kApp;
  // The URL's serialisation for the first two kinds; the path for kApp.
  std::string value;

  bool operator==(const WebAddress&) const = default;
};

// Never fails: a text that is not an absolute URL is a path inside the
// application.
WebAddress parse_web_address(std::string_view text);

}  // namespace kv

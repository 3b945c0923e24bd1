// WHATWG URL Standard parsing and serialising.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace kv {

class Url {
 public:
  // A text that is not an absolute URL is an error value.
  static Result<Url> parse(std::string_view input);
  static Result<Url> parse(std::string_view input, const Url& base);

  const std::string& href() const;    // the serialisation
  std::string origin() const;         // ASCII serialisation; "null" for opaque origins
  std::string protocol() const;       // "https:"
  const std::string& scheme() const;  // "https"
  std::string username() const;
  std::string password() const;
  std::string host() const;      // hostname[:port], "" when the host is null
  std::string hostname() const;  // serialised host, "" when null
  bool has_host() const;         // host is non-null (it may be the empty host)
  std::string port() const;      // "" when null
  std::optional<uint16_t> port_number() const;
  std::string pathname() const;
  bool has_opaque_path() const;
  std::string search() const;                   // "?…" or ""
  std::optional<std::string> query() const;     // without "?"; nullopt when null
  std::string hash() const;                     // "#…" or ""
  std::optional<std::string> fragment() const;  // without "#"; nullopt when null
  bool is_special() const;

  bool operator==(const Url& other) const { return href() == other.href(); }

  // The parser's working state; defined in url_parser.cpp.
  struct Parts;

 private:
  Url() = default;
  void serialize();  // rebuilds href_ from the components

  std::string href_;
  std::string scheme_;
  std::string username_;
  std::string password_;
  std::optional<std::string> host_;  // serialised host; "" is the empty host
  std::optional<uint16_t> port_;     // never the scheme's default port
  std::vector<std::string> path_;    // segments of a list path
  std::string opaque_path_;          // the path when opaque_ is set
  bool opaque_ = false;
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
  friend struct Parts;
};

// Whether `a` and `b` have the same origin: the same scheme, host and port.
// Every address with a host counts as a tuple origin here, as the web engine
// treats it, so the shell's own non-special scheme compares by its parts too.
// An address without a host has an opaque origin, which is the same only as
// itself: two parsed addresses never share one, whatever their text.
bool same_origin(const Url& a, const Url& b);

}  // namespace kv

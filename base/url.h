// WHATWG URL Standard parsing and serialising.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace kv {

class Url {
 public:
  // A text that is not an absolute URL is an error value.
  static Result<Url> parse(std::string_view input);
  static Result<Url> parse(std::string_view input, const Url& base);

  const std::string& href() const;     // the serialisation
  std::string origin() const;          // ASCII serialisation; "null" for opaque origins
  std::string protocol() const;        // "https:"
  const std::string& scheme() const;   // "https"
  std::string username() const;
  std::string password() const;
  std::string host() const;            // hostname[:port], "" when the host is null
  std::string hostname() const;        // serialised host, "" when null
  bool has_host() const;               // host is non-null (it may be the empty host)
  std::string port() const;            // "" when null
  std::optional<uint16_t> port_number() const;
  std::string pathname() const;
  bool has_opaque_path() const;
  std::string search() const;          // "?…" or ""
  std::optional<std::string> query() const;     // without "?"; nullopt when null
  std::string hash() const;            // "#…" or ""
  std::optional<std::string> fragment() const;  // without "#"; nullopt when null
  bool is_special() const;

  bool operator==(const Url& other) const { return href() == other.href(); }

  // Representation is private to url.cpp; see there.
  struct Parts;

 private:
  explicit Url(std::string href);
  std::string href_;
  // Offsets into href_ of each component, filled by the parser.
  uint32_t scheme_end_ = 0, username_end_ = 0, host_start_ = 0, host_end_ = 0, port_ = 0,
           pathname_start_ = 0, search_start_ = 0, hash_start_ = 0;
  bool has_port_ = false, has_host_ = false, has_query_ = false, has_fragment_ = false,
       opaque_path_ = false;
  std::string scheme_;
  friend struct Parts;
};

}  // namespace kv

// The small vocabulary the URL parser, the host parser and the URL record
// share: percent-encode sets and special schemes (ASCII classes live in
// base/ascii.h).
// Everything is inline: the parser calls these once per input byte.
#pragma once

#include <string>
#include <string_view>

#include "base/ascii.h"

namespace kv::url_detail {

// The parser names the ASCII helpers unqualified.
using ascii::hex_value;
using ascii::is_alpha;
using ascii::is_digit;
using ascii::is_hex;
using ascii::to_lower;

// ---- Percent-encode sets ----------------------------------------------------

enum class EncodeSet { kC0Control, kFragment, kQuery, kSpecialQuery, kPath, kUserinfo };

// Every set holds the C0 controls and every byte above '~'; working on UTF-8
// bytes therefore encodes a code point exactly as encoding it whole would.
inline bool in_set(unsigned char c, EncodeSet set) {
  if (c < 0x20 || c > 0x7E) return true;
  switch (set) {
    case EncodeSet::kC0Control:
      return false;
    case EncodeSet::kFragment:
      return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    case EncodeSet::kQuery:
      return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
    case EncodeSet::kSpecialQuery:
      return in_set(c, EncodeSet::kQuery) || c == '\'';
    case EncodeSet::kPath:
      return in_set(c, EncodeSet::kQuery) || c == '?' || c == '^' || c == '`' || c == '{' ||
             c == '}';
    case EncodeSet::kUserinfo:
      return in_set(c, EncodeSet::kPath) || c == '/' || c == ':' || c == ';' || c == '=' ||
             c == '@' || (c >= '[' && c <= '^') || c == '|';
  }
  return true;
}

inline void append_encoded(std::string& out, char c, EncodeSet set) {
  const auto byte = static_cast<unsigned char>(c);
  if (!in_set(byte, set)) {
    out.push_back(c);
    return;
  }
  ascii::append_percent_encoded(out, byte);
}

inline void append_encoded(std::string& out, std::string_view text, EncodeSet set) {
  for (char c : text) append_encoded(out, c, set);
}

// ---- Special schemes ----------------------------------------------------------

// Default port of a special scheme; -1 when it has none, -2 when the scheme
// is not special.
inline int default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  if (scheme == "file") return -1;
  return -2;
}

inline bool special_scheme(std::string_view scheme) {
  return default_port(scheme) != -2;
}

}  // namespace kv::url_detail

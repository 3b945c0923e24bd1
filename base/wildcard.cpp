#include "base/wildcard.h"

#include <fnmatch.h>

#include <string>

namespace kv {

bool wildcard_match(std::string_view pattern, std::string_view text) {
  // fnmatch works on C strings: a NUL inside either input would silently cut
  // it short, so such inputs never match.
  if (pattern.find('\0') != std::string_view::npos || text.find('\0') != std::string_view::npos) {
    return false;
  }
  const std::string p(pattern), t(text);
  // No FNM_PATHNAME and no FNM_PERIOD: "*" and "?" cross "/" and match a
  // leading ".".
  return fnmatch(p.c_str(), t.c_str(), 0) == 0;
}

}  // namespace kv

/*
 * Turns version text into a Version and back. parse_version cuts off the build metadata, then the
 * pre-release, splits the rest at its dots and passes the pieces to parse_number and
 * parse_identifiers; the first failure ends the parse. These helpers also receive the whole text,
 * since their error messages quote it. The pieces are views into the caller's text, and the
 * identifiers are copied into strings that the Version owns.
 */
#include "base/semver.h"

#include <limits>

namespace kv {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
}

// True for an empty string too, so callers reject empty text first.
bool all_digits(std::string_view s) {
  for (char c : s) {
    if (!is_digit(c)) return false;
  }
  return true;
}

Error invalid(std::string_view text, std::string_view why) {
  return make_error("invalid version \"" + std::string(text) + "\": " + std::string(why));
}

// A numeric core part: digits only, no leading zero, fits in 64 bits.
Result<uint64_t> parse_number(std::string_view full, std::string_view part, std::string_view name) {
  if (part.empty()) return invalid(full, std::string(name) + " version is missing");
  if (!all_digits(part)) return invalid(full, std::string(name) + " version is not a number");
  if (part.size() > 1 && part[0] == '0') {
    return invalid(full, std::string(name) + " version has a leading zero");
  }
  uint64_t value = 0;
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  for (char c : part) {
    const auto digit = static_cast<uint64_t>(c - '0');
    // Tested before multiplying, as unsigned overflow would wrap silently. At 1844674407370955161
    // a next digit 5 gives exactly the maximum and passes; a 6 lowers the bound to
    // 1844674407370955160 and is refused.
    if (value > (kMax - digit) / 10) {
      return invalid(full, std::string(name) + " version is too large");
    }
    value = value * 10 + digit;
  }
  return value;
}

// Dot-separated identifiers; numeric pre-release identifiers may not have a
// leading zero, build identifiers may.
Result<std::vector<std::string>> parse_identifiers(std::string_view full, std::string_view list,
                                                   bool pre_release) {
  const std::string_view what = pre_release ? "pre-release" : "build metadata";
  std::vector<std::string> ids;
  size_t start = 0;
  while (true) {
    const size_t dot = list.find('.', start);
    const std::string_view id =
        list.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // Catches "a..b" and also a trailing dot: for "a." start becomes 2, the list's size, where
    // substr still gives an empty view.
    if (id.empty()) return invalid(full, std::string(what) + " has an empty identifier");
    for (char c : id) {
      if (!is_identifier_char(c)) {
        return invalid(full, std::string(what) + " has a character outside [0-9A-Za-z-]");
      }
    }
    // Only all-digit identifiers count as numeric: "01" is refused, while "0" and "0a" pass.
    if (pre_release && id.size() > 1 && id[0] == '0' && all_digits(id)) {
      return invalid(full, "numeric pre-release identifier has a leading zero");
    }
    ids.emplace_back(id);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return ids;
}

std::string join(const std::vector<std::string>& ids) {
  std::string out;
  for (size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) out.push_back('.');
    out += ids[i];
  }
  return out;
}

}  // namespace

// Since the parser accepts no leading zeros in the three numbers, a parsed version prints as
// exactly the text it came from.
std::string Version::to_string() const {
  std::string out =
      std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  // Appended piece by piece: `"-" + std::string&&` makes GCC 12 at -O3 report
  // a bogus overlapping memcpy (GCC bug 105329, -Wrestrict).
  if (!pre_release.empty()) {
    out += '-';
    out += join(pre_release);
  }
  if (!build.empty()) {
    out += '+';
    out += join(build);
  }
  return out;
}

Result<Version> parse_version(std::string_view text) {
  // The build metadata starts at the first "+"; the pre-release at the first
  // "-" before it (later "-" are part of identifiers).
  std::string_view rest = text;
  std::string_view build_text, pre_text;
  // The flags tell "1.0.0-" from "1.0.0": pre_text is empty either way, but a sign that is present
  // sends it to parse_identifiers, which refuses it.
  bool has_build = false, has_pre = false;
  // The plus must be cut first: in "1.0.0+a-b" the dash belongs to the build metadata, and there
  // is no pre-release.
  if (const size_t plus = rest.find('+'); plus != std::string_view::npos) {
    build_text = rest.substr(plus + 1);
    rest = rest.substr(0, plus);
    has_build = true;
  }
  if (const size_t dash = rest.find('-'); dash != std::string_view::npos) {
    pre_text = rest.substr(dash + 1);
    rest = rest.substr(0, dash);
    has_pre = true;
  }

  std::string_view parts[3];
  size_t count = 0, start = 0;
  while (true) {
    const size_t dot = rest.find('.', start);
    if (count == 3) return invalid(text, "more than three version numbers");
    parts[count++] =
        rest.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (count != 3) return invalid(text, "expected MAJOR.MINOR.PATCH");

  Version v;
  auto major = parse_number(text, parts[0], "major");
  if (!major) return major.error();
  auto minor = parse_number(text, parts[1], "minor");
  if (!minor) return minor.error();
  auto patch = parse_number(text, parts[2], "patch");
  if (!patch) return patch.error();
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  if (has_pre) {
    auto ids = parse_identifiers(text, pre_text, true);
    if (!ids) return ids.error();
    v.pre_release = std::move(ids).value();
  }
  if (has_build) {
    auto ids = parse_identifiers(text, build_text, false);
    if (!ids) return ids.error();
    v.build = std::move(ids).value();
  }
  return v;
}

}  // namespace kv

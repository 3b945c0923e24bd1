// Semantic Versioning 2.0.0 versions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace kv {

struct Version {
  uint64_t major = 0;
  uint64_t minor = 0;
  uint64_t patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers after "-"
  std::vector<std::string> build;        // dot-separated identifiers after "+"

  std::string to_string() const;
  bool operator==(const Version&) const = default;
};

Result<Version> parse_version(std::string_view text);

}  // namespace kv

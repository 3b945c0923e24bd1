// Extra pages on the service's origin, read from a directory of test pages.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace kv::standin {

struct PageFile {
  std::string content;
  std::string content_type;
};

// Reads `name` (already percent-decoded) from `dir`, trying "<name>.html" when
// there is no file of that exact name. Only plain names are accepted, so a
// request can never reach outside `dir`.
Result<PageFile> read_page_file(const std::filesystem::path& dir, std::string_view name);

}  // namespace kv::standin

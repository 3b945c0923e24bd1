// The path group: POSIX path arithmetic for pages, which have no file system
// conventions of their own. Pure text work; nothing touches the disk.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "shell/plugin.h"

namespace kv {

// Segments joined with "/" and normalised; empty segments are skipped, and
// nothing at all gives ".".
std::string path_join(const std::vector<std::string>& parts);
// "." segments and repeated "/" go; ".." removes the segment before it (or
// stays, at the start of a relative path; at the root it is dropped). A
// trailing "/" is kept. The empty path is ".".
std::string path_normalize(std::string_view path);
Result<std::string> path_dirname(std::string_view path);
Result<std::string> path_basename(std::string_view path, std::optional<std::string_view> ext);
// Without the dot: "txt" for "a/b.txt"; an error when there is none.
Result<std::string> path_extname(std::string_view path);
bool path_is_absolute(std::string_view path);

std::optional<CommandReply> handle_path_command(const CommandRequest& call);

}  // namespace kv

/*
 * Works on path text by cutting it into non-empty segments, then rebuilding a path from them or
 * picking one out. The segments are views into the caller's string, so the public functions copy
 * their result into a std::string before returning. The command handler settles the command name
 * first, then reads the arguments, and turns an error from either step's helpers into a failure
 * reply.
 */
#include "shell/commands/path.h"

#include "shell/commands/args.h"

namespace kv {
namespace {

std::vector<std::string_view> segments(std::string_view path) {
  std::vector<std::string_view> out;
  size_t start = 0;
  // The bound is inclusive, so a path ending in "/" takes one last empty round before start passes
  // the end. Empty stretches are dropped: "/a//b/" gives "a" and "b".
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) out.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// The path without trailing slashes; "/" stays "/".
std::string_view trim_trailing(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

// The last segment, or nothing for "", "/" and paths ending in "..".
std::optional<std::string_view> last_name(std::string_view path) {
  auto parts = segments(path);
  if (parts.empty() || parts.back() == "..") return std::nullopt;
  // "a/." names "a".
  while (!parts.empty() && parts.back() == ".") parts.pop_back();
  // Dropping "." can uncover a "..", as in "a/../.", or leave nothing, as for "." alone, so both
  // are tested again.
  if (parts.empty() || parts.back() == "..") return std::nullopt;
  return parts.back();
}

}  // namespace

std::string path_normalize(std::string_view path) {
  const bool absolute = path.starts_with('/');
  const bool trailing = path.size() > 1 && path.ends_with('/');
  std::vector<std::string_view> kept;
  for (std::string_view part : segments(path)) {
    if (part == ".") continue;
    if (part == "..") {
      // Only a real name can be cancelled. "../../a" keeps both "..", since a kept ".." must not
      // be removed by the next one, while "/../a" becomes "/a".
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
      } else if (!absolute) {
        kept.push_back(part);
      }
      continue;
    }
    kept.push_back(part);
  }
  std::string out = absolute ? "/" : "";
  for (size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out.push_back('/');
    out.append(kept[i]);
  }
  // Only a relative path can come out empty. "a/../" returns "." here, before the trailing slash
  // is put back.
  if (out.empty()) return ".";
  if (trailing && out != "/") out.push_back('/');
  return out;
}

std::string path_join(const std::vector<std::string>& parts) {
  std::string joined;
  for (const auto& part : parts) {
    if (part.empty()) continue;
    // A later part with a leading slash does not restart the path: "a" and "/b" make "a//b", which
    // normalises to "a/b".
    if (!joined.empty()) joined.push_back('/');
    joined.append(part);
  }
  return path_normalize(joined);
}

Result<std::string> path_dirname(std::string_view path) {
  std::string_view trimmed = trim_trailing(path);
  if (trimmed.empty() || trimmed == "/") return make_error("Couldn't get the parent directory");
  const size_t slash = trimmed.rfind('/');
  if (slash == std::string_view::npos) return std::string(".");
  // Trimmed a second time for repeated slashes: "a//b" is cut to "a/", then to "a". For "/b" the
  // cut leaves nothing, which means the root.
  std::string_view parent = trim_trailing(trimmed.substr(0, slash));
  if (parent.empty()) return std::string("/");
  return std::string(parent);
}

Result<std::string> path_basename(std::string_view path, std::optional<std::string_view> ext) {
  auto name = last_name(path);
  if (!name) return make_error("Couldn't get the basename");
  std::string_view base = *name;
  // The suffix is compared as plain text, dot included, and never eats the whole name: "a.txt"
  // with ".txt" gives "a", but ".txt" with ".txt" stays as it is.
  if (ext && !ext->empty() && base.size() > ext->size() && base.ends_with(*ext)) {
    base.remove_suffix(ext->size());
  }
  return std::string(base);
}

Result<std::string> path_extname(std::string_view path) {
  auto name = last_name(path);
  const size_t dot = name ? name->rfind('.') : std::string_view::npos;
  // A leading dot starts a hidden file's name, not an extension.
  if (dot == std::string_view::npos || dot == 0) {
    return make_error("Couldn't get the extension of the file");
  }
  // The last dot decides, so "a.tar.gz" gives "gz".
  return std::string(name->substr(dot + 1));
}

bool path_is_absolute(std::string_view path) {
  return path.starts_with('/');
}

std::optional<CommandReply> handle_path_command(const CommandRequest& call) {
  auto reply = [](Result<std::string> r) {
    return r ? CommandReply::success(*r) : CommandReply::failure(r.error().message);
  };
  const std::string& name = call.command;
  if (name == "join") {
    auto parts = required_string_list(call, "paths");
    if (!parts) return CommandReply::failure(parts.error().message);
    return CommandReply::success(path_join(*parts));
  }
  // Tested before "path" is read, so an unknown command yields nullopt rather than a
  // missing-argument failure.
  if (name != "normalize" && name != "dirname" && name != "basename" && name != "extname" &&
      name != "is_absolute") {
    return std::nullopt;
  }
  auto path = required_string(call, "path");
  if (!path) return CommandReply::failure(path.error().message);
  if (name == "normalize") return CommandReply::success(path_normalize(*path));
  if (name == "dirname") return reply(path_dirname(*path));
  if (name == "extname") return reply(path_extname(*path));
  if (name == "is_absolute") return CommandReply::success(path_is_absolute(*path));
  auto ext = optional_string(call, "ext");
  if (!ext) return CommandReply::failure(ext.error().message);
  // Only "basename" is left at this point. The view passed on points into ext, which outlives the
  // call.
  return reply(path_basename(*path, *ext ? std::optional<std::string_view>(**ext) : std::nullopt));
}

}  // namespace kv

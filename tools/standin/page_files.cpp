/*
 * Loads one page from a directory as raw bytes plus a content type. The name is checked before a
 * path is built from it, then looked up exactly and after that with ".html" appended. The type
 * comes from the file that was found, so "intro" read from intro.html is text/html.
 */
#include "tools/standin/page_files.h"

#include <fstream>
#include <sstream>

namespace kv::standin {

namespace {

bool is_plain_name(std::string_view name) {
  // Refusing a leading dot rules out "." and ".." as well as hidden files.
  if (name.empty() || name.front() == '.') return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '_' || c == '.';
    if (!ok) return false;
  }
  return true;
}

std::string content_type_for(const std::filesystem::path& file) {
  const std::string ext = file.extension().string();
  if (ext == ".html" || ext == ".htm") return "text/html; charset=utf-8";
  if (ext == ".js" || ext == ".mjs") return "text/javascript; charset=utf-8";
  if (ext == ".css") return "text/css; charset=utf-8";
  if (ext == ".json") return "application/json";
  if (ext == ".txt") return "text/plain; charset=utf-8";
  if (ext == ".svg") return "image/svg+xml";
  if (ext == ".png") return "image/png";
  return "application/octet-stream";
}

}  // namespace

Result<PageFile> read_page_file(const std::filesystem::path& dir, std::string_view name) {
  if (dir.empty()) return make_error("no pages directory");
  if (!is_plain_name(name)) return make_error("not a page name");
  std::filesystem::path file = dir / std::string(name);
  std::error_code ec;
  // The error_code overload returns false on a failed lookup instead of throwing, so a failure
  // also leads to the ".html" attempt.
  if (!std::filesystem::is_regular_file(file, ec)) {
    file = dir / (std::string(name) + ".html");
    if (!std::filesystem::is_regular_file(file, ec)) return make_error("no such page");
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) return make_error("cannot read page");
  std::ostringstream content;
  content << in.rdbuf();
  return PageFile{content.str(), content_type_for(file)};
}

}  // namespace kv::standin

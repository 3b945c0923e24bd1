/*
 * Cuts one HTTP request off the front of a byte buffer and hands back the target from its request
 * line. The head is located first, the target is copied out, and the header fields are then
 * scanned for the body length. The erase comes last, because the views used until then point into
 * the buffer.
 */
#include "tools/standin/request_line.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "base/ascii.h"

namespace kv::standin {

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::optional<std::string> take_request_target(std::string& bytes) {
  // Clients may send empty lines before a request.
  std::size_t start = bytes.find_first_not_of("\r\n");
  if (start == std::string::npos) return std::nullopt;
  std::size_t head_end = bytes.find("\r\n\r\n", start);
  if (head_end == std::string::npos) return std::nullopt;
  std::string_view head(bytes.data() + start, head_end - start);

  std::size_t line_end = head.find("\r\n");
  std::string_view line = head.substr(0, line_end);
  std::size_t sp1 = line.find(' ');
  std::size_t sp2 = line.rfind(' ');
  std::string target;
  // The target lies between the first and last space: "GET /a?b=1 HTTP/1.1" gives "/a?b=1". With
  // fewer than two spaces it stays empty, which callers can tell from nullopt.
  if (sp1 != std::string_view::npos && sp2 > sp1) target = line.substr(sp1 + 1, sp2 - sp1 - 1);

  std::size_t body = 0;
  bool chunked = false;
  std::string_view headers = line_end == std::string_view::npos ? "" : head.substr(line_end + 2);
  while (!headers.empty()) {
    std::size_t eol = headers.find("\r\n");
    std::string_view field = headers.substr(0, eol);
    headers = eol == std::string_view::npos ? "" : headers.substr(eol + 2);
    std::size_t colon = field.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view name = trim(field.substr(0, colon));
    std::string_view value = trim(field.substr(colon + 1));
    if (ascii::equal_ignoring_case(name, "Content-Length")) {
      std::from_chars(value.data(), value.data() + value.size(), body);
    } else if (ascii::equal_ignoring_case(name, "Transfer-Encoding") &&
               !ascii::equal_ignoring_case(value, "identity")) {
      chunked = true;
    }
  }

  // head_end counts from the start of bytes, so skipped line breaks go too: head_end 50 and a
  // 10-byte body make 64.
  std::size_t consumed = head_end + 4 + body;
  if (chunked || consumed > bytes.size()) consumed = bytes.size();
  bytes.erase(0, consumed);
  return target;
}

}  // namespace kv::standin

#include "shell/desktop/unread_count.h"

namespace kv {

std::optional<std::int64_t> unread_count(std::string_view title) {
  if (!title.starts_with('(')) return std::nullopt;
  std::size_t i = 1;
  std::int64_t n = 0;
  while (i < title.size() && title[i] >= '0' && title[i] <= '9') {
    if (i > kMaxUnreadDigits) return std::nullopt;
    n = n * 10 + (title[i] - '0');
    ++i;
  }
  const std::size_t digits = i - 1;
  if (digits == 0 || title[1] == '0') return std::nullopt;
  const bool more = i < title.size() && title[i] == '+';
  if (more) ++i;
  if (i >= title.size() || title[i] != ')') return std::nullopt;
  ++i;
  if (i < title.size() && title[i] != ' ') return std::nullopt;
  return more ? n + 1 : n;
}

}  // namespace kv

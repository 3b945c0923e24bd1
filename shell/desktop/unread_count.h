// The unread count that web applications put at the front of their page
// title: "(3) Inbox", "(99+) Inbox".
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kv {

inline constexpr std::size_t kMaxUnreadDigits = 6;

// The count at the front of `title` ("(N) …" or "(N+) …" with N ≥ 1, no
// leading zero, at most kMaxUnreadDigits digits, followed by a space or the
// end), or nullopt when the title carries none. "(N+)" reads as N + 1: the
// page says there are more than N, and a dock caps what it shows as it likes.
std::optional<std::int64_t> unread_count(std::string_view title);

}  // namespace kv

// The user's answers to "show notifications?", per origin, and the file that
// keeps them between runs. The file is the program's own: anything that is
// not exactly what serialize_notification_decisions writes (a truncated
// write, another program's file, a hand edit gone wrong) reads as no
// decisions at all, so that a damaged file can never grant anything.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace kv {

enum class NotificationDecision { kAllow, kDeny };

// Origin (ASCII serialisation, "https://host[:port]") → decision.
using NotificationDecisions = std::map<std::string, NotificationDecision, std::less<>>;

// Files larger than this are not the program's own: it writes a line or two.
inline constexpr std::size_t kMaxNotificationDecisionsFile = 64 * 1024;

// nullopt when `text` is not exactly a decisions file as this program
// writes it, with `header` (FileHeaders) as its first line.
std::optional<NotificationDecisions> parse_notification_decisions(std::string_view text,
                                                                  std::string_view header);

std::string serialize_notification_decisions(const NotificationDecisions& decisions,
                                             std::string_view header);

// Whether `origin` is the serialisation of a tuple origin (http or https
// with a host), as the decisions file holds them.
bool is_decision_origin(std::string_view origin);

}  // namespace kv

/*
 * Turns notification decisions into text and back: a header line, then one "allow ORIGIN" or "deny
 * ORIGIN" line for each origin. Reading is strict, so a wrong header, an unknown word or a broken
 * order refuses the whole text instead of skipping a line. Writing takes the map as it stands and
 * checks neither origins nor size.
 */
#include "shell/desktop/notification_decisions.h"

#include "base/url.h"

namespace kv {
namespace {

constexpr std::string_view kAllow = "allow ";
constexpr std::string_view kDeny = "deny ";

}  // namespace

bool is_decision_origin(std::string_view origin) {
  auto url = Url::parse(origin);
  if (!url || (url->scheme() != "http" && url->scheme() != "https")) return false;
  // Comparing with the parsed origin accepts only that exact spelling, so text with a path is
  // refused and an origin cannot appear under two keys.
  return url->origin() == origin;
}

std::optional<NotificationDecisions> parse_notification_decisions(std::string_view text,
                                                                  std::string_view header) {
  if (text.size() > kMaxNotificationDecisionsFile) return std::nullopt;
  // Every line ends with a newline: a file cut short mid-line is refused
  // rather than read as the decisions before the cut.
  if (text.empty() || text.back() != '\n') return std::nullopt;
  NotificationDecisions decisions;
  bool header_seen = false;
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    // The final newline checked above means find always succeeds here, so end + 1 never goes past
    // the text.
    text.remove_prefix(end + 1);
    if (!header_seen) {
      if (line != header) return std::nullopt;
      header_seen = true;
      continue;
    }
    NotificationDecision decision;
    std::string_view origin;
    if (line.starts_with(kAllow)) {
      decision = NotificationDecision::kAllow;
      origin = line.substr(kAllow.size());
    } else if (line.starts_with(kDeny)) {
      decision = NotificationDecision::kDeny;
      origin = line.substr(kDeny.size());
    } else {
      return std::nullopt;
    }
    if (!is_decision_origin(origin)) return std::nullopt;
    // The writer puts each origin once, in ascending order.
    if (!decisions.empty() && decisions.rbegin()->first >= origin) return std::nullopt;
    // The order check has ruled out duplicates and makes the end of the map the right place for
    // the new entry.
    decisions.emplace_hint(decisions.end(), std::string(origin), decision);
  }
  return decisions;
}

std::string serialize_notification_decisions(const NotificationDecisions& decisions,
                                             std::string_view header) {
  std::string text(header);
  text += '\n';
  for (const auto& [origin, decision] : decisions) {
    text += decision == NotificationDecision::kAllow ? kAllow : kDeny;
    text += origin;
    text += '\n';
  }
  return text;
}

}  // namespace kv

/*
 * Turns an event into a notice and the notice into words: notice_for picks the kind, text its
 * sentence. UserActivation keeps only the latest click, which activated stores and take gives out
 * once.
 */
#include "shell/window/notice.h"

#include <array>
#include <utility>

#include "base/url.h"

namespace kv::notice {

std::string text(Kind kind, std::string_view program, const Words& words) {
  const std::array name{std::string(program)};
  switch (kind) {
    case Kind::kNewWindow:
      // TRANSLATORS: %s is the program's name.
      return format_text(words("%s does not open new windows."), name);
    case Kind::kDownload:
      // TRANSLATORS: %s is the program's name.
      return format_text(words("%s does not save downloads."), name);
    case Kind::kNavigationDropped:
      return words(
          "The page has loaded too often in a short time, so the link was not followed. Try "
          "again in a few seconds.");
  }
  return {};
}

std::optional<Kind> notice_for(const Event& event) {
  // Checked before the source, so no event without a user's input gets past it.
  if (!event.user_gesture) return std::nullopt;
  switch (event.source) {
    case Source::kRefusedCall:
      // Only the opener's new-window call: other refusals are no click of
      // the user's that went unanswered.
      if (event.command == kOpenUrlCommand) return Kind::kNewWindow;
      return std::nullopt;
    case Source::kNewWindowRequest:
      return Kind::kNewWindow;
    case Source::kDownload:
      return Kind::kDownload;
    case Source::kDroppedNavigation:
      return Kind::kNavigationDropped;
  }
  return std::nullopt;
}

bool opens_in_browser(std::string_view address) {
  const auto url = Url::parse(address);
  if (!url) return false;
  const std::string& scheme = url->scheme();
  // The parsed scheme is compared, not the start of the raw text.
  return (scheme == "http" || scheme == "https") && url->has_host();
}

std::string shown_host(std::string_view address) {
  const auto url = Url::parse(address);
  return url && url->has_host() ? url->host() : std::string();
}

void UserActivation::activated(Clock::time_point at, std::string link) {
  last_ = at;
  link_ = std::move(link);
}

std::optional<std::string> UserActivation::take(Clock::time_point now) {
  // A time before the click finds nothing and leaves the click stored.
  if (!last_ || now < *last_) return std::nullopt;
  const bool recent = now - *last_ <= kWindow;
  // The click is spent before its age counts, so a stale one is dropped too. After a click at 0
  // ms, a first take at 1000 ms gives the link, at 1001 ms nothing.
  last_.reset();
  std::string link = std::exchange(link_, {});
  if (!recent) return std::nullopt;
  // May be "", for a click on no link, which differs from nullopt, no click.
  return link;
}

}  // namespace kv::notice

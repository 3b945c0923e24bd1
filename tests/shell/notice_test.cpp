#include "shell/window/notice.h"

#include <gtest/gtest.h>

namespace kv::notice {
namespace {

TEST(Notice, ShowsOnlyWhatAUsersActionLeftUndone) {
  struct Case {
    Event event;
    std::optional<Kind> shown;
  };
  const Case cases[] = {
      {{Source::kRefusedCall, true, "plugin:opener|open_url"}, Kind::kNewWindow},
      {{Source::kRefusedCall, false, "plugin:opener|open_url"}, std::nullopt},
      // Other refused calls are no link left unopened.
      {{Source::kRefusedCall, true, "plugin:opener|open_path"}, std::nullopt},
      {{Source::kRefusedCall, true, "plugin:window|start_dragging"}, std::nullopt},
      {{Source::kRefusedCall, true, "plugin:opener|open_url "}, std::nullopt},
      {{Source::kRefusedCall, true, ""}, std::nullopt},
      {{Source::kNewWindowRequest, true, ""}, Kind::kNewWindow},
      {{Source::kNewWindowRequest, false, ""}, std::nullopt},
      {{Source::kDownload, true, ""}, Kind::kDownload},
      {{Source::kDownload, false, ""}, std::nullopt},
      {{Source::kDroppedNavigation, true, ""}, Kind::kNavigationDropped},
      {{Source::kDroppedNavigation, false, ""}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.event.source) << " "
                                    << c.event.user_gesture << " " << c.event.command);
    EXPECT_EQ(notice_for(c.event), c.shown);
  }
  EXPECT_EQ(text(Kind::kNewWindow, "Kestrovane"), "Kestrovane does not open new windows.");
  EXPECT_EQ(text(Kind::kDownload, "Kestrovane"), "Kestrovane does not save downloads.");
}

TEST(Notice, OpensOnlyWebAddressesInTheBrowser) {
  const std::pair<const char*, bool> cases[] = {
      {"https://example.com/new-window?from=links", true},
      {"http://127.0.0.1:47613/app", true},
      {"HTTPS://EXAMPLE.COM/", true},
      {"mailto:someone@example.com", false},
      {"tel:+15550100", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"kestrovane://open?url=https://example.com", false},
      {"about:blank", false},
      {"data:text/html,hi", false},
      {"/relative/path", false},
      {"", false},
      {"https://", false},
  };
  for (const auto& [address, opens] : cases) {
    EXPECT_EQ(opens_in_browser(address), opens) << address;
  }
}

TEST(Notice, ShowsTheHostAsTheParserWritesIt) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://example.com/new%20window?from=notice", "example.com"},
      {"http://127.0.0.1:47613/test/payload.bin", "127.0.0.1:47613"},
      {"HTTPS://EXAMPLE.COM:443/", "example.com"},
      // An international name shows as what it is, not as a look-alike.
      {"https://b\u00fccher.example/", "xn--bcher-kva.example"},
      {"https://user:secret@example.com/", "example.com"},
      {"mailto:someone@example.com", ""},
      {"not an address", ""},
      {"", ""},
  };
  for (const auto& [address, host] : cases) EXPECT_EQ(shown_host(address), host) << address;
}

TEST(Notice, EachClickAdmitsOneNoticeSoonAfterWithItsLink) {
  using Clock = UserActivation::Clock;
  using std::chrono::milliseconds;
  const Clock::time_point t0{std::chrono::seconds(100)};
  UserActivation activation;
  EXPECT_EQ(activation.take(t0), std::nullopt) << "no click yet";

  activation.activated(t0, "https://example.com/a");
  EXPECT_EQ(activation.take(t0 + milliseconds(30)), "https://example.com/a");
  EXPECT_EQ(activation.take(t0 + milliseconds(31)), std::nullopt) << "taken already";

  // The latest click's link, not an earlier one's.
  activation.activated(t0, "https://example.com/a");
  activation.activated(t0 + milliseconds(5), "https://example.com/b");
  EXPECT_EQ(activation.take(t0 + milliseconds(10)), "https://example.com/b");
  activation.activated(t0, "https://example.com/a");
  activation.activated(t0 + milliseconds(5), "");
  EXPECT_EQ(activation.take(t0 + milliseconds(10)), "") << "a click on no link offers none";

  activation.activated(t0, "https://example.com/a");
  EXPECT_EQ(activation.take(t0 + UserActivation::kWindow), "https://example.com/a")
      << "at the window's end";
  activation.activated(t0, "https://example.com/a");
  EXPECT_EQ(activation.take(t0 + UserActivation::kWindow + milliseconds(1)), std::nullopt);
  EXPECT_EQ(activation.take(t0 + milliseconds(10)), std::nullopt)
      << "a stale click is spent, not kept for later";

  activation.activated(t0 + std::chrono::seconds(5), "https://example.com/a");
  EXPECT_EQ(activation.take(t0), std::nullopt) << "a clock that went back";
}

}  // namespace
}  // namespace kv::notice

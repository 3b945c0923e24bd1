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

TEST(Notice, EachUserActivationAdmitsOneNoticeSoonAfter) {
  using Clock = UserActivation::Clock;
  const Clock::time_point t0{std::chrono::seconds(100)};
  UserActivation activation;
  EXPECT_FALSE(activation.take(t0)) << "no input yet";

  activation.activated(t0);
  EXPECT_TRUE(activation.take(t0 + std::chrono::milliseconds(30)));
  EXPECT_FALSE(activation.take(t0 + std::chrono::milliseconds(31))) << "taken already";

  activation.activated(t0);
  EXPECT_TRUE(activation.take(t0 + UserActivation::kWindow)) << "at the window's end";
  activation.activated(t0);
  EXPECT_FALSE(activation.take(t0 + UserActivation::kWindow + std::chrono::milliseconds(1)));
  EXPECT_FALSE(activation.take(t0 + std::chrono::milliseconds(10)))
      << "a stale activation is spent, not kept for later";

  activation.activated(t0 + std::chrono::seconds(5));
  EXPECT_FALSE(activation.take(t0)) << "a clock that went back";
}

}  // namespace
}  // namespace kv::notice

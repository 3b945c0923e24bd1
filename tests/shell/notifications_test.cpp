/*
 * Checks the helpers behind desktop notifications, with no window and no real clock. Stored
 * answers go out through serialize_notification_decisions and come back through
 * parse_notification_decisions, both given the same first line, and the reader takes only the
 * writer's exact form. The remaining tests cover a count read from a page title, a limit on how
 * often something is admitted, and text cut to a bound in bytes. Where a test is a table, a
 * failing row prints its label or its text.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "shell/desktop/notification_decisions.h"
#include "shell/desktop/notification_text.h"
#include "shell/desktop/rate_window.h"
#include "shell/desktop/unread_count.h"

namespace kv {
namespace {

using D = NotificationDecision;
// Any first line: the program names its own (app/).
const std::string kFirstLine = "kestrovane-notification-decisions 1";
// Must stay below kFirstLine: objects in one source file are initialised in the order of their
// definitions.
const std::string kHeader = kFirstLine + "\n";

TEST(NotificationDecisions, WhatIsWrittenReadsBack) {
  // The third case names the https origin before the http one, although `http:` sorts before
  // `https:`. The reader refuses origins that are out of order, so this case reads back only if
  // they are sorted on the way to the file.
  const NotificationDecisions cases[] = {
      {},
      {{"https://app.example.com", D::kAllow}},
      {{"https://app.example.com", D::kAllow},
       {"http://127.0.0.1:47613", D::kDeny},
       {"https://xn--bcher-kva.example", D::kDeny}},
  };
  for (const auto& decisions : cases) {
    const std::string text = serialize_notification_decisions(decisions, kFirstLine);
    EXPECT_EQ(parse_notification_decisions(text, kFirstLine), decisions) << text;
  }
  // Pins the exact bytes, because the round trip alone would still pass if writer and reader
  // changed their format together.
  EXPECT_EQ(serialize_notification_decisions({{"https://a.example", D::kAllow}}, kFirstLine),
            kHeader + "allow https://a.example\n");
}

TEST(NotificationDecisions, AnythingElseIsNoFileOfOurs) {
  const std::string good = kHeader + "allow https://a.example\n";
  // The text is a std::string so that a row can hold a NUL byte. That row gives its length by
  // hand: 23 bytes of line, the NUL and the newline make 25.
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"truncated in the header", kHeader.substr(0, 10)},
      {"truncated in a line", good.substr(0, good.size() - 4)},
      {"last newline missing", good.substr(0, good.size() - 1)},
      {"another version", "kestrovane-notification-decisions 2\nallow https://a.example\n"},
      {"another program's file", "[Notifications]\nhttps://a.example=allow\n"},
      {"JSON", "{\"https://a.example\": true}\n"},
      {"unknown verb", kHeader + "grant https://a.example\n"},
      {"blank line", kHeader + "\n"},
      {"carriage return", kHeader + "allow https://a.example\r\n"},
      {"a path, not an origin", kHeader + "allow https://a.example/app\n"},
      {"trailing slash", kHeader + "allow https://a.example/\n"},
      {"upper case host", kHeader + "allow https://A.example\n"},
      {"default port spelled out", kHeader + "allow https://a.example:443\n"},
      {"not a URL", kHeader + "allow a.example\n"},
      {"opaque origin", kHeader + "allow file:///tmp/x\n"},
      {"own scheme", kHeader + "allow kvapp://localhost\n"},
      {"two spaces", kHeader + "allow  https://a.example\n"},
      {"origin twice", kHeader + "allow https://a.example\ndeny https://a.example\n"},
      {"out of order", kHeader + "allow https://b.example\ndeny https://a.example\n"},
      {"a NUL byte", kHeader + std::string("allow https://a.example\0\n", 25)},
      {"far too long", kHeader + std::string(kMaxNotificationDecisionsFile, 'x') + "\n"},
  };
  for (const auto& c : cases) {
    // One bad line costs the whole file: the result is nullopt, not the lines that were good.
    EXPECT_EQ(parse_notification_decisions(c.text, kFirstLine), std::nullopt) << c.what;
  }
}

TEST(UnreadCount, ReadsTheCommonTitleForms) {
  // The number must open the title, have no leading zero, and be followed by a space or the end of
  // the title. A plus sign means more than the number, so `(99+)` gives 100 and `(9+)` gives 10.
  // Six digits are still read, seven are not, and a zero count is no count.
  const struct {
    const char* title;
    std::optional<std::int64_t> count;
  } cases[] = {
      {"(3) Inbox", 3},
      {"(1) x", 1},
      {"(42)", 42},
      {"(99+) Inbox", 100},
      {"(999999) Inbox", 999999},
      {"(9+) a", 10},
      {"Inbox", std::nullopt},
      {"", std::nullopt},
      {"(0) Inbox", std::nullopt},
      {"(03) Inbox", std::nullopt},
      {"() Inbox", std::nullopt},
      {"(+) Inbox", std::nullopt},
      {"(-3) Inbox", std::nullopt},
      {"(3 Inbox", std::nullopt},
      {"(3)Inbox", std::nullopt},
      {"(3++) Inbox", std::nullopt},
      {" (3) Inbox", std::nullopt},
      {"Inbox (3)", std::nullopt},
      {"(1234567) Inbox", std::nullopt},
      {"(99999999999999999999999) x", std::nullopt},
      {"(", std::nullopt},
      {"(7", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(unread_count(c.title), c.count) << c.title;
}

TEST(RateWindow, AdmitsABurstThenOnlyAsTheWindowMoves) {
  using std::chrono::milliseconds;
  // At most three admissions in any 1000 ms. The caller passes the time in, so the test needs no
  // sleeping and gives the same result on a slow machine.
  RateWindow rate(3, milliseconds(1000));
  const RateWindow::Clock::time_point t0{};
  EXPECT_TRUE(rate.admit(t0));
  EXPECT_TRUE(rate.admit(t0 + milliseconds(100)));
  EXPECT_TRUE(rate.admit(t0 + milliseconds(200)));
  // A loop of hundreds within the second: none of them.
  for (int i = 0; i < 300; ++i) EXPECT_FALSE(rate.admit(t0 + milliseconds(300 + i)));
  // Refused ones do not count: the first admitted leaves the window at 1 s.
  EXPECT_FALSE(rate.admit(t0 + milliseconds(999)));
  // The admission at 0 is exactly 1000 ms old and no longer counts, which leaves 100, 200 and this
  // one. That is why 1050 is refused and 1100, when the one at 100 expires, is admitted.
  EXPECT_TRUE(rate.admit(t0 + milliseconds(1000)));
  EXPECT_FALSE(rate.admit(t0 + milliseconds(1050)));
  EXPECT_TRUE(rate.admit(t0 + milliseconds(1100)));
  EXPECT_TRUE(rate.admit(t0 + milliseconds(5000)));
}

TEST(NotificationText, CutsAtACharacterBoundaryWithinTheBound) {
  const std::string e = "\u00e9";         // 2 bytes
  const std::string euro = "\u20ac";      // 3 bytes
  const std::string clef = "\U0001D11E";  // 4 bytes
  const std::string dots = "\u2026";
  // The ellipsis takes 3 bytes, so a bound of 8 leaves 5 for text that must be cut. `abcd` and a
  // 2-byte character would need 6, so only `abcd` stays; `a` and a 4-byte character fill the 5
  // exactly. Malformed bytes become U+FFFD, also 3 bytes, and it is the repaired length that is
  // measured: four 0xFF bytes would grow to 12, so one replacement and the ellipsis remain.
  const struct {
    const char* what;
    std::string text;
    std::size_t max;
    std::string expected;
  } cases[] = {
      {"empty", "", 8, ""},
      {"fits exactly", "abcdefgh", 8, "abcdefgh"},
      {"fits with characters of every length", "a" + e + euro + clef, 10, "a" + e + euro + clef},
      {"one byte too long", "abcdefghi", 8, "abcde" + dots},
      {"cut before a 2-byte character", "abcd" + e + e + "x", 8, "abcd" + dots},
      {"cut before a 3-byte character", "abc" + euro + euro, 8, "abc" + dots},
      {"cut inside the ellipsis's room", "a" + clef + clef, 8, "a" + clef + dots},
      {"only multibyte characters", clef + clef + clef, 8, clef + dots},
      {"bound too small for the ellipsis", "abcdef", 2, ""},
      {"a lone continuation byte",
       "a\x80"
       "b",
       8,
       "a\uFFFD"
       "b"},
      // One U+FFFD for the lead byte and the continuation byte that fits it.
      {"a lead byte cut short", "ab\xe2\x82", 8, "ab\uFFFD"},
      {"a lead byte cut short by a character", "\xf0\x9f\x98x", 8, "\uFFFDx"},
      {"overlong slash", "\xc0\xaf", 8, "\uFFFD\uFFFD"},
      {"a surrogate", "\xed\xa0\x80", 16, "\uFFFD\uFFFD\uFFFD"},
      {"past U+10FFFF", "\xf4\x90\x80\x80", 16, "\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"replacements count towards the bound", "\xff\xff\xff\xff", 8, "\uFFFD" + dots},
      {"a NUL byte is text", std::string("a\0b", 3), 8, std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    const std::string out = notification_text(c.text, c.max);
    EXPECT_EQ(out, c.expected) << c.what;
    // Checked apart from the expected text, so that a row whose expectation is itself over the
    // bound fails too.
    EXPECT_LE(out.size(), c.max) << c.what;
  }
}

TEST(NotificationText, AHugeTextComesBackAtTheBound) {
  // What a page can hand over: tens of megabytes, cut to the bound once.
  std::string text;
  for (int i = 0; i < 4'000'000; ++i) text += "\u00fc";
  const std::string out = notification_text(text, 4096);
  // The ellipsis leaves 4093 of the 4096 bytes. That is odd and each character takes 2, so 4092
  // are used and the result is one byte under the bound.
  EXPECT_EQ(out.size(), 4092u + 3u);  // 2046 characters and the ellipsis
  EXPECT_EQ(out.substr(0, 4092), text.substr(0, 4092));
  EXPECT_EQ(out.substr(4092), "\u2026");
}

}  // namespace
}  // namespace kv

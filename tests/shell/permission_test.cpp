/*
 * Checks how a page's request for notifications, camera or microphone is answered. One Request
 * goes through both decide, which says what to do when a page asks, and query_state, which says
 * what a page is told when it only looks. Both work from the origin of the committed document, the
 * service's own origin and the stored notification answer, so the table states both results side
 * by side to keep them in agreement.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "shell/desktop/permission.h"

namespace kv::permission {
namespace {

constexpr const char* kService = "https://app.example";

// An empty document means that no document is committed yet; an empty stored means that the user
// has not answered.
struct Case {
  const char* what;
  Kind kind;
  std::optional<std::string> document;
  std::optional<NotificationDecision> stored;
  Verdict verdict;
  QueryState query;
};

TEST(Permission, DecidesFromTheCommittedDocumentAndTheStoredAnswer) {
  constexpr auto kAllow = NotificationDecision::kAllow;
  constexpr auto kDeny = NotificationDecision::kDeny;
  // Notifications are open to the service's exact origin alone, port included, and only there does
  // the stored answer count. Camera and microphone may be asked for by any real origin, but not by
  // an opaque one or before a document is committed.
  const Case cases[] = {
      {"service, nothing stored", Kind::kNotifications, kService, std::nullopt, Verdict::kAsk,
       QueryState::kPrompt},
      {"service, allowed", Kind::kNotifications, kService, kAllow, Verdict::kAllow,
       QueryState::kGranted},
      {"service, denied", Kind::kNotifications, kService, kDeny, Verdict::kDeny,
       QueryState::kDenied},
      // A load under way: the view's address may already be the service's
      // while another origin's document still runs.
      {"provisional, allowed", Kind::kNotifications, std::nullopt, kAllow, Verdict::kDeny,
       QueryState::kDenied},
      {"other origin, allowed", Kind::kNotifications, "https://evil.example", kAllow,
       Verdict::kDeny, QueryState::kDenied},
      {"other port", Kind::kNotifications, "https://app.example:8443", std::nullopt, Verdict::kDeny,
       QueryState::kDenied},
      {"opaque origin", Kind::kNotifications, "null", kAllow, Verdict::kDeny, QueryState::kDenied},
      {"empty origin", Kind::kNotifications, "", kAllow, Verdict::kDeny, QueryState::kDenied},
      {"microphone, service", Kind::kMicrophone, kService, std::nullopt, Verdict::kAsk,
       QueryState::kPrompt},
      // A stored notification answer says nothing about devices.
      {"camera, other origin, allowed", Kind::kCamera, "https://other.example", kAllow,
       Verdict::kAsk, QueryState::kPrompt},
      {"both, provisional", Kind::kCameraAndMicrophone, std::nullopt, std::nullopt, Verdict::kDeny,
       QueryState::kDenied},
      {"camera, opaque", Kind::kCamera, "null", std::nullopt, Verdict::kDeny, QueryState::kDenied},
      {"other kind", Kind::kOther, kService, kAllow, Verdict::kEngineDefault, QueryState::kDenied},
  };
  for (const auto& c : cases) {
    const Request request{c.kind, c.document, kService, c.stored};
    EXPECT_EQ(decide(request), c.verdict) << c.what;
    EXPECT_EQ(query_state(request), c.query) << c.what;
  }
}

TEST(Permission, NoServiceOriginAsksNobodyForNotifications) {
  // A start page of the shell's own has no origin whose answers are kept.
  const Request request{Kind::kNotifications, std::string(""), "", std::nullopt};
  EXPECT_EQ(decide(request), Verdict::kDeny);
  const Request opaque{Kind::kNotifications, std::string("null"), "", std::nullopt};
  EXPECT_EQ(decide(opaque), Verdict::kDeny);
}

}  // namespace
}  // namespace kv::permission

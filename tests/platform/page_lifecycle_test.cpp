/*
 * Scripted sequences of engine events go into a PageLifecycle, and the origins it then reports are
 * compared with what a browser view would be running or showing. The first test does this through
 * tables that play() runs on a fresh object, checking after each step; the second calls the object
 * directly to tell the running document's origin from the shown one. The last records what
 * observers receive. No web view or main loop takes part, so the order of the calls is the whole
 * input.
 */
#include "platform/gtk/web/page_lifecycle.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kv::gtk {
namespace {

constexpr const char* kService = "https://app.example/inbox";
constexpr const char* kForeign = "https://evil.example/page";

// One step the engine reports, and which document the program may then
// take as the one that runs.
struct Step {
  // Only kLoad steps have their event and uri read. In the tables the other two kinds still fill
  // those fields, because aggregate initialisation needs them to reach `runs`.
  enum { kLoad, kProcessEnded, kErrorPage } kind = kLoad;
  WebKitLoadEvent event = WEBKIT_LOAD_STARTED;
  const char* uri = nullptr;  // the view's address when the event comes
  // Empty means that no document may be taken as running. That differs from the text "null", which
  // is the origin of a document that has no usable one.
  std::optional<std::string> runs;
};

// Every call begins with a new PageLifecycle, so a script has to contain the whole history it
// depends on. The comparison follows each step rather than the last one, which catches an origin
// that is right at the end but was wrong in between. Step numbers in failures count from 0.
void play(const char* what, const std::vector<Step>& steps) {
  PageLifecycle page;
  for (size_t i = 0; i < steps.size(); ++i) {
    const Step& step = steps[i];
    if (step.kind == Step::kProcessEnded) {
      page.process_ended();
    } else if (step.kind == Step::kErrorPage) {
      page.error_page_requested();
    } else {
      page.load_changed(step.event, step.uri);
    }
    EXPECT_EQ(page.document_origin(), step.runs) << what << ", step " << i;
  }
}

TEST(PageLifecycle, TheDocumentThatRunsIsTheCommittedOneAndNoneWhileALoadIsUnderWay) {
  const std::optional<std::string> none;
  const std::string service = "https://app.example";
  const std::string foreign = "https://evil.example";
  play("before the first page", {{Step::kLoad, WEBKIT_LOAD_STARTED, kService, none}});
  play("a first load", {{Step::kLoad, WEBKIT_LOAD_STARTED, kService, none},
                        {Step::kLoad, WEBKIT_LOAD_COMMITTED, kService, service},
                        {Step::kLoad, WEBKIT_LOAD_FINISHED, kService, service}});
  // The view's address is the service's as soon as the load starts, while
  // the foreign document still runs.
  play("a foreign page loads one of the service's",
       {{Step::kLoad, WEBKIT_LOAD_STARTED, kForeign, none},
        {Step::kLoad, WEBKIT_LOAD_COMMITTED, kForeign, foreign},
        {Step::kLoad, WEBKIT_LOAD_FINISHED, kForeign, foreign},
        {Step::kLoad, WEBKIT_LOAD_STARTED, kService, none},
        {Step::kLoad, WEBKIT_LOAD_REDIRECTED, kService, none},
        {Step::kLoad, WEBKIT_LOAD_COMMITTED, kService, service}});
  // The failed load shows as a finish with no commit before it. The finish carries the service's
  // address, yet the expected origin is the foreign one, so the address may be taken over at a
  // commit and not at a finish.
  play("a load that fails before its commit leaves the old document",
       {{Step::kLoad, WEBKIT_LOAD_STARTED, kForeign, none},
        {Step::kLoad, WEBKIT_LOAD_COMMITTED, kForeign, foreign},
        {Step::kLoad, WEBKIT_LOAD_FINISHED, kForeign, foreign},
        {Step::kLoad, WEBKIT_LOAD_STARTED, kService, none},
        {Step::kLoad, WEBKIT_LOAD_FINISHED, kService, foreign}});
  // A dead process has no document, so the committed origin must stop counting at once, without
  // waiting for another load to start.
  play("the web process ends", {{Step::kLoad, WEBKIT_LOAD_STARTED, kService, none},
                                {Step::kLoad, WEBKIT_LOAD_COMMITTED, kService, service},
                                {Step::kProcessEnded, WEBKIT_LOAD_STARTED, kService, none},
                                {Step::kLoad, WEBKIT_LOAD_STARTED, kService, none},
                                {Step::kLoad, WEBKIT_LOAD_COMMITTED, kService, service}});
  // The error page is loaded under the failed address; the retry that
  // brings the service back is the service's document again.
  play("the error page stands in for a failed load of the service",
       {{Step::kLoad, WEBKIT_LOAD_STARTED, kService, none},
        {Step::kLoad, WEBKIT_LOAD_COMMITTED, kService, service},
        {Step::kLoad, WEBKIT_LOAD_STARTED, kService, none},
        {Step::kErrorPage, WEBKIT_LOAD_STARTED, kService, none},
        {Step::kLoad, WEBKIT_LOAD_FINISHED, kService, service},
        {Step::kLoad, WEBKIT_LOAD_STARTED, kService, none},
        {Step::kLoad, WEBKIT_LOAD_COMMITTED, kService, none},
        {Step::kLoad, WEBKIT_LOAD_FINISHED, kService, none},
        {Step::kLoad, WEBKIT_LOAD_STARTED, kService, none},
        {Step::kLoad, WEBKIT_LOAD_FINISHED, kService, none},
        {Step::kLoad, WEBKIT_LOAD_STARTED, kService, none},
        {Step::kLoad, WEBKIT_LOAD_COMMITTED, kService, service}});
  // The end of the process also clears the error page mark. The same address is committed twice
  // here: first as the error page, giving none, and after the process has ended as a real
  // document, giving the service.
  play("the web process ends under the error page",
       {{Step::kErrorPage, WEBKIT_LOAD_STARTED, kService, none},
        {Step::kLoad, WEBKIT_LOAD_STARTED, kService, none},
        {Step::kLoad, WEBKIT_LOAD_COMMITTED, kService, none},
        {Step::kProcessEnded, WEBKIT_LOAD_STARTED, kService, none},
        {Step::kLoad, WEBKIT_LOAD_STARTED, kService, none},
        {Step::kLoad, WEBKIT_LOAD_COMMITTED, kService, service}});
  // about:blank has an opaque origin, which is written as "null". A document does run after the
  // commit, so the result is that text and not an empty optional.
  play("an address without an origin",
       {{Step::kLoad, WEBKIT_LOAD_STARTED, "about:blank", none},
        {Step::kLoad, WEBKIT_LOAD_COMMITTED, "about:blank", "null"}});
}

// The origin shown is the one whose web process the view holds: the error
// page's failed address counts, though no document of it runs.
TEST(PageLifecycle, TheErrorPageShowsTheFailedAddressOriginWithNoDocumentOfIt) {
  const std::optional<std::string> none;
  const std::string service = "https://app.example";
  PageLifecycle page;
  // The two origins are kept apart because they differ in one state: under the error page `runs`
  // is empty while `shown` names the failed address.
  struct Expected {
    const char* after;
    std::optional<std::string> runs, shown;
  };
  auto check = [&](const Expected& expected) {
    EXPECT_EQ(page.document_origin(), expected.runs) << expected.after;
    EXPECT_EQ(page.shown_origin(), expected.shown) << expected.after;
  };
  check({"before the first page", none, none});
  page.load_changed(WEBKIT_LOAD_STARTED, kService);
  page.load_changed(WEBKIT_LOAD_COMMITTED, kService);
  check({"the service's page", service, service});
  page.load_changed(WEBKIT_LOAD_STARTED, kService);
  // While a load is under way neither origin is given, even though the earlier page was committed
  // from the same address.
  check({"its reload under way", none, none});
  // The request arrives while the failed load is still open. Its mark has to outlast that load's
  // finish and the start of the next one, so that the commit two lines later is taken as the error
  // page's.
  page.error_page_requested();
  page.load_changed(WEBKIT_LOAD_FINISHED, kService);
  page.load_changed(WEBKIT_LOAD_STARTED, kService);
  page.load_changed(WEBKIT_LOAD_COMMITTED, kService);
  check({"the error page", none, service});
  // This retry ends without a commit, so the error page is still what the view holds and both
  // answers stay as they were.
  page.load_changed(WEBKIT_LOAD_STARTED, kService);
  page.load_changed(WEBKIT_LOAD_FINISHED, kService);
  check({"a retry that failed", none, service});
  // A commit at another address, with no new error page request, replaces the error page, and the
  // two origins agree again.
  page.load_changed(WEBKIT_LOAD_STARTED, kForeign);
  page.load_changed(WEBKIT_LOAD_COMMITTED, kForeign);
  check({"a page of another origin", "https://evil.example", "https://evil.example"});
}

TEST(PageLifecycle, ObserversHearEachEventInTheOrderTheyWereAdded) {
  PageLifecycle page;
  std::vector<std::string> heard;
  // The first observer writes down the state as well as the event, and the second only the event.
  // The log thus proves both the order of the calls and what is in the state at the time.
  page.observe([&](PageEvent event, const PageState& state) {
    heard.push_back("first " + std::to_string(static_cast<int>(event)) + " " + state.origin +
                    (state.provisional ? " provisional" : ""));
  });
  page.observe([&](PageEvent event, const PageState&) {
    heard.push_back("second " + std::to_string(static_cast<int>(event)));
  });
  page.load_changed(WEBKIT_LOAD_STARTED, kService);
  page.load_changed(WEBKIT_LOAD_COMMITTED, kService);
  page.load_changed(WEBKIT_LOAD_FINISHED, kService);
  page.process_ended();
  // The numbers are the PageEvent values: 0 started, 1 committed, 2 finished, 3 process ended. The
  // two spaces in the first entry surround an origin that is still empty. In event 3 the state
  // keeps the last origin but is provisional, so an observer has to look at both fields.
  const std::vector<std::string> expected{"first 0  provisional",
                                          "second 0",
                                          "first 1 https://app.example",
                                          "second 1",
                                          "first 2 https://app.example",
                                          "second 2",
                                          "first 3 https://app.example provisional",
                                          "second 3"};
  EXPECT_EQ(heard, expected);
}

}  // namespace
}  // namespace kv::gtk

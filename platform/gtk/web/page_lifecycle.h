// What the window's features hear of the pages its web view shows, and the
// one answer to "which document runs now?".
//
// The web view's own address is not that answer: it names the page being
// loaded as soon as a navigation starts, while the document that runs (and
// may still call the engine) is the old one until the new one commits. So
// the origin is taken at commit, and while a load is under way there is no
// origin to trust. Nor is the program's error page one of the failed
// address's documents, though the engine shows it under that address.
#pragma once

#include <webkit/webkit.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kv::gtk {

enum class PageEvent {
  kLeaving,       // a top-level load started: the document is going
  kCommitted,     // a new top-level document runs
  kFinished,      // its load finished
  kProcessEnded,  // the web process ended, and the document with it
};

struct PageState {
  std::string uri;          // the committed document's address ("" before the first)
  std::string origin;       // its origin ("null" when it has none to name)
  bool provisional = true;  // no document, or a load under way that may replace it
  // The program's error page stands in for a failed load of `uri`: the
  // address's web process stays, but no document of its origin runs.
  bool error_page = false;
};

using PageObserver = std::function<void(PageEvent, const PageState&)>;

class PageLifecycle {
 public:
  // Observers hear each event in the order they were added.
  void observe(PageObserver observer) { observers_.push_back(std::move(observer)); }

  const PageState& state() const { return state_; }
  // The origin of the document that runs, or nothing while a load is under
  // way, before the first document and while the error page is shown.
  std::optional<std::string> document_origin() const;
  // The origin of the address shown, the error page's failed address
  // included, or nothing while a load is under way: the web process serves
  // that origin, and the error page's retry loads the address in it.
  std::optional<std::string> shown_origin() const;

  // From the window's one load-changed handler and its web-process handler.
  void load_changed(WebKitLoadEvent event, const char* uri);
  void process_ended();
  // From LoadRetry, just before it loads the error page: the next load to
  // start is that page, whatever address it is shown under.
  void error_page_requested() { error_page_requested_ = true; }

 private:
  void tell(PageEvent event);

  PageState state_;
  bool committed_since_start_ = false;
  bool error_page_requested_ = false;
  bool loading_error_page_ = false;
  std::vector<PageObserver> observers_;
};

// "scheme://host[:port]" of `uri`, "null" when it has no such origin.
std::string origin_of_address(const char* uri);

}  // namespace kv::gtk

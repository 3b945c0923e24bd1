#include "platform/gtk/web/load_retry.h"

#include <cstdint>
#include <utility>

#include "base/brotli.h"
#include "platform/gtk/translation.h"
#include "shell/backoff.h"

namespace kv::gtk {
namespace {

// The portable classification names GLib's and WebKitGTK's codes by number.
static_assert(io_code::kCancelled == G_IO_ERROR_CANCELLED);
static_assert(io_code::kTimedOut == G_IO_ERROR_TIMED_OUT);
static_assert(io_code::kHostNotFound == G_IO_ERROR_HOST_NOT_FOUND);
static_assert(io_code::kPartialInput == G_IO_ERROR_PARTIAL_INPUT);
static_assert(io_code::kConnectionRefused == G_IO_ERROR_CONNECTION_REFUSED);
static_assert(io_code::kConnectionClosed == G_IO_ERROR_CONNECTION_CLOSED);
static_assert(io_code::kNotConnected == G_IO_ERROR_NOT_CONNECTED);
static_assert(webkit_network_code::kTransport == WEBKIT_NETWORK_ERROR_TRANSPORT);
static_assert(webkit_network_code::kCancelled == WEBKIT_NETWORK_ERROR_CANCELLED);
static_assert(webkit_network_code::kFailed == WEBKIT_NETWORK_ERROR_FAILED);

// Change notifications can come in bursts; one retry per burst is enough.
constexpr gint64 kNetworkRetryGapUs = G_USEC_PER_SEC;

}  // namespace

LoadRetry::LoadRetry(WebKitWebView* view, PageLifecycle& page, std::string_view compressed_page)
    : view_(view), page_(page), compressed_page_(compressed_page) {
  g_object_add_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
  view_signals_.push_back(connect(view, signal::kLoadFailed, &LoadRetry::on_load_failed, this));
  view_signals_.push_back(connect(view, signal::kLoadChanged, &LoadRetry::on_load_changed, this));
  // A certificate problem reaches "load-failed" as a TLS error as long as
  // no "load-failed-with-tls-errors" handler claims it; none does, so no
  // exception for a certificate is ever made.
}

LoadRetry::~LoadRetry() {
  if (view_) g_object_remove_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
}

GNetworkMonitor* LoadRetry::network_monitor() {
  // Only a program that has had a failure pays for watching the network.
  GNetworkMonitor* monitor = g_network_monitor_get_default();
  if (monitor && !watching_network_) {
    network_signal_ =
        connect(monitor, signal::kNetworkChanged, &LoadRetry::on_network_changed, this);
    watching_network_ = true;
  }
  return monitor;
}

gboolean LoadRetry::on_load_failed(WebKitWebView*, WebKitLoadEvent, char* failing_uri,
                                   GError* error, gpointer data) {
  return static_cast<LoadRetry*>(data)->failed(failing_uri, error) ? TRUE : FALSE;
}

bool LoadRetry::failed(const char* uri, const GError* error) {
  load_failed_ = true;
  if (!view_ || !uri || !error || !retries_address(uri)) return false;
  GNetworkMonitor* monitor = network_monitor();
  const bool online = !monitor || g_network_monitor_get_network_available(monitor);
  const LoadFailure failure =
      classify_load_failure({g_quark_to_string(error->domain), error->code}, online);
  // Superseded and cancelled loads, and failures that are not the
  // network's, stay with the engine (which shows nothing for the former).
  if (failure == LoadFailure::kNone) return false;

  failed_uri_ = uri;
  last_failure_ = failure;
  ++attempts_;
  timer_.start_timeout(kLoadRetryBackoff.delay(attempts_), &LoadRetry::on_timeout, this);
  // A retry that fails the same way leaves the page on screen as it is
  // (a failed load never replaces the page shown), keeping its focus.
  if (shown_ == failure && shown_uri_ == failed_uri_) return true;
  return show_error_page(failed_uri_, failure);
}

bool LoadRetry::show_error_page(const std::string& uri, LoadFailure failure) {
  if (page_template_.empty()) {
    Result<std::string> page = brotli_decompress(
        {reinterpret_cast<const uint8_t*>(compressed_page_.data()), compressed_page_.size()});
    if (!page) return false;  // a build fault: the engine's own line is better than nothing
    page_template_ = std::move(*page);
  }
  // In the words of the window around it, laid out the same way.
  ErrorPageWords words;
  words.words = shell_words();
  const char* program = g_get_application_name();
  words.program = program ? program : "";
  words.lang = words_language();
  words.dir = std::string(layout_direction());
  const std::string html = render_error_page(page_template_, failure, uri, words);
  shown_ = failure;
  shown_uri_ = uri;
  error_page_requested_ = true;
  // The page is the program's, not a document of the failed address's
  // origin, though the engine gives it that origin.
  page_.error_page_requested();
  // Alternate content for the failed address, with that address as its base
  // too (without one the document would be about:blank): the page has the
  // failed address's origin, so the command policy grants it nothing.
  webkit_web_view_load_alternate_html(view_, html.c_str(), uri.c_str(), uri.c_str());
  return true;
}

void LoadRetry::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<LoadRetry*>(data);
  switch (event) {
    case WEBKIT_LOAD_STARTED: {
      self->load_failed_ = false;
      self->loading_error_page_ = std::exchange(self->error_page_requested_, false);
      if (self->loading_error_page_) return;
      const char* uri = webkit_web_view_get_uri(view);
      if (!self->failed_uri_.empty() && uri && self->failed_uri_ == uri) {
        // A retry: the timer's, the page's "Try again", or a reload. The
        // timer keeps running until the outcome is known: the engine also
        // starts loads of its own here (below).
        self->last_retry_us_ = g_get_monotonic_time();
      } else {
        self->forget_failure();  // a new navigation replaces the retries
      }
      return;
    }
    case WEBKIT_LOAD_COMMITTED:
      if (!self->loading_error_page_) {
        self->shown_ = LoadFailure::kNone;
        self->shown_uri_.clear();
      }
      return;
    case WEBKIT_LOAD_FINISHED: {
      // The engine also reports a failed load as finished; neither that nor
      // the error page itself is a success.
      if (self->load_failed_ || self->loading_error_page_) return;
      // When a retry fails after the engine had set up a new page for it,
      // the engine puts an empty page where the error page was; the
      // failure still stands, so the error page goes back.
      const char* uri = webkit_web_view_get_uri(view);
      if (!self->failed_uri_.empty() && uri && g_strcmp0(uri, "about:blank") == 0) {
        self->show_error_page(self->failed_uri_, self->last_failure_);
        return;
      }
      self->forget_failure();
      return;
    }
    default:
      return;
  }
}

// The error page's "Try again" navigates to the address it stands for. The
// engine would answer that from the error page itself (a navigation to the
// shown address counts as a reload of what is shown), so it becomes the same
// fresh load that the timer makes. The page gains nothing by it: any page may
// navigate to its own address.
bool LoadRetry::decide_navigation(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return false;
  // The program's own loads: a retry, or the error page itself.
  if (std::exchange(own_retry_pending_, false) || error_page_requested_) return false;
  if (shown_ == LoadFailure::kNone || failed_uri_.empty()) return false;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  auto without_fragment = [](std::string_view u) { return u.substr(0, u.find('#')); };
  if (!uri || without_fragment(uri) != without_fragment(failed_uri_)) return false;
  webkit_policy_decision_ignore(decision);
  if (!page_retry_.pending()) page_retry_.start_idle(&LoadRetry::retry_from_page, this);
  return true;
}

gboolean LoadRetry::retry_from_page(gpointer data) {
  auto* self = static_cast<LoadRetry*>(data);
  self->page_retry_.fired();
  self->retry_now();
  return G_SOURCE_REMOVE;
}

void LoadRetry::on_network_changed(GNetworkMonitor*, gboolean available, gpointer data) {
  auto* self = static_cast<LoadRetry*>(data);
  if (!available || self->failed_uri_.empty() || !self->view_) return;
  if (g_get_monotonic_time() - self->last_retry_us_ < kNetworkRetryGapUs) return;
  self->retry_now();
}

gboolean LoadRetry::on_timeout(gpointer data) {
  auto* self = static_cast<LoadRetry*>(data);
  self->timer_.fired();
  self->retry_now();
  return G_SOURCE_REMOVE;
}

void LoadRetry::retry_now() {
  if (!view_ || failed_uri_.empty()) return;
  // Whatever attempt may still be under way is superseded (which is not a
  // failure): waiting on it could stall the retries for good.
  timer_.stop();
  last_retry_us_ = g_get_monotonic_time();
  own_retry_pending_ = true;
  webkit_web_view_load_uri(view_, failed_uri_.c_str());
}

void LoadRetry::forget_failure() {
  timer_.stop();
  failed_uri_.clear();
  attempts_ = 0;
}

}  // namespace kv::gtk

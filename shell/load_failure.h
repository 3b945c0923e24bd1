// What a failed page load means to the user, whether to try it again, and
// the page that says so (how long to wait is shell/backoff.h's). Pure: the
// platform layer names the error, this decides.
#pragma once

#include <string>
#include <string_view>

#include "shell/words.h"

namespace kv {

// An error as the web engine reports it: the error domain's name and its
// code within that domain (GLib's GError on Linux).
struct LoadError {
  std::string_view domain;
  int code = 0;
};

// The codes that matter here, as GLib (GIOErrorEnum) and WebKitGTK
// (WebKitNetworkError) number them; their values are fixed by those
// libraries' ABI, and the GTK layer checks them against the headers.
namespace io_code {
inline constexpr int kCancelled = 19;
inline constexpr int kTimedOut = 24;
inline constexpr int kHostNotFound = 28;
inline constexpr int kPartialInput = 34;
inline constexpr int kConnectionRefused = 39;
inline constexpr int kConnectionClosed = 44;  // also a broken pipe
inline constexpr int kNotConnected = 45;
}  // namespace io_code
namespace webkit_network_code {
inline constexpr int kTransport = 300;
inline constexpr int kCancelled = 302;
inline constexpr int kFailed = 399;
}  // namespace webkit_network_code

enum class LoadFailure {
  kNone,          // not a network failure: superseded, cancelled or the engine's own business
  kOffline,       // this computer has no network
  kHostNotFound,  // the name did not resolve
  kRefused,       // nothing listens at the address
  kReset,         // the connection broke off
  kTimedOut,      // no answer in time
  kTls,           // no secure connection could be made (never bypassed)
  kUnreachable,   // any other network failure
};

// `network_available` is the system's view at the time of the failure: a
// name that does not resolve while the machine has no network is "offline",
// not a wrong address.
LoadFailure classify_load_failure(const LoadError& error, bool network_available);

// Only addresses that travel over the network get the error page; a failure
// of the program's own schemes is never dressed up as a network problem,
// which also keeps the page from ever running under the program's origin.
bool retries_address(std::string_view url);

// The sentence that says what happened, one per kind, in English (the
// catalogue's key).
std::string_view failure_sentence(LoadFailure failure);

// What the error page says beyond the failure: its words and the language
// and direction they are in (the page's lang and dir).
struct ErrorPageWords {
  Words words;
  std::string program;  // the program's name, as the user knows it
  std::string lang = "en";
  std::string dir = "ltr";
};

// Fills the error page's template: "{{message}}" (what happened),
// "{{host}}" (the failed address's host), "{{heading}}", "{{address}}",
// "{{retry}}", "{{note}}", "{{lang}}" and "{{dir}}" are replaced,
// HTML-escaped. Other text is left as it is.
std::string render_error_page(std::string_view page_template, LoadFailure failure,
                              std::string_view failed_url, const ErrorPageWords& page = {});

}  // namespace kv

#include "shell/load_failure.h"

#include "base/html_template.h"
#include "base/url.h"

namespace kv {
namespace {

// Error domains and codes as GLib and WebKitGTK define them; these numbers
// are part of their stable ABI (the GTK layer checks them against the
// headers at compile time).
constexpr std::string_view kIoDomain = "g-io-error-quark";
constexpr std::string_view kResolverDomain = "g-resolver-error-quark";
constexpr std::string_view kTlsDomain = "g-tls-error-quark";
constexpr std::string_view kWebKitNetworkDomain = "WebKitNetworkError";

LoadFailure classify_io(int code) {
  switch (code) {
    case io_code::kCancelled:
      return LoadFailure::kNone;
    case io_code::kTimedOut:
      return LoadFailure::kTimedOut;
    case io_code::kHostNotFound:
      return LoadFailure::kHostNotFound;
    case io_code::kConnectionRefused:
      return LoadFailure::kRefused;
    case io_code::kPartialInput:
    case io_code::kConnectionClosed:
    case io_code::kNotConnected:
      return LoadFailure::kReset;
    default:
      return LoadFailure::kUnreachable;
  }
}

LoadFailure classify_webkit_network(int code) {
  switch (code) {
    case webkit_network_code::kFailed:
    case webkit_network_code::kTransport:
      return LoadFailure::kUnreachable;
    // Cancelled means superseded by a newer load; an unknown protocol or a
    // missing file is not the network's doing.
    default:
      return LoadFailure::kNone;
  }
}

}  // namespace

LoadFailure classify_load_failure(const LoadError& error, bool network_available) {
  LoadFailure failure = LoadFailure::kNone;
  if (error.domain == kIoDomain) {
    failure = classify_io(error.code);
  } else if (error.domain == kResolverDomain) {
    failure = LoadFailure::kHostNotFound;
  } else if (error.domain == kTlsDomain) {
    failure = LoadFailure::kTls;
  } else if (error.domain == kWebKitNetworkDomain) {
    failure = classify_webkit_network(error.code);
  }
  // Without a network these are symptoms of being offline; a refusal, a
  // reset or a certificate answer came from somewhere, so they stay.
  if (!network_available &&
      (failure == LoadFailure::kHostNotFound || failure == LoadFailure::kUnreachable ||
       failure == LoadFailure::kTimedOut)) {
    failure = LoadFailure::kOffline;
  }
  return failure;
}

bool retries_address(std::string_view url) {
  Result<Url> parsed = Url::parse(url);
  return parsed && (parsed->scheme() == "http" || parsed->scheme() == "https");
}

std::string_view failure_sentence(LoadFailure failure) {
  switch (failure) {
    case LoadFailure::kNone:
      return "";
    case LoadFailure::kOffline:
      return "This computer is not connected to a network.";
    case LoadFailure::kHostNotFound:
      return "The server's name could not be found.";
    case LoadFailure::kRefused:
      return "The server refused the connection; it may be down or restarting.";
    case LoadFailure::kReset:
      return "The connection to the server was interrupted.";
    case LoadFailure::kTimedOut:
      return "The server took too long to answer.";
    case LoadFailure::kTls:
      return "A secure connection to the server could not be established, so nothing was loaded.";
    case LoadFailure::kUnreachable:
      return "The server could not be reached.";
  }
  return "";
}

std::string render_error_page(std::string_view page_template, LoadFailure failure,
                              std::string_view failed_url) {
  Result<Url> parsed = Url::parse(failed_url);
  const std::string host = parsed ? parsed->hostname() : std::string();
  // One pass over the template, so that nothing inserted is read again as a
  // placeholder; both values are escaped as they go in.
  return fill_template(page_template,
                       {{"message", std::string(failure_sentence(failure))}, {"host", host}});
}

}  // namespace kv

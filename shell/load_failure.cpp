#include "shell/load_failure.h"

#include <array>

#include "base/html_template.h"
#include "base/text_format.h"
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
      return N_("This computer is not connected to a network.");
    case LoadFailure::kHostNotFound:
      return N_("The server's name could not be found.");
    case LoadFailure::kRefused:
      return N_("The server refused the connection; it may be down or restarting.");
    case LoadFailure::kReset:
      return N_("The connection to the server was interrupted.");
    case LoadFailure::kTimedOut:
      return N_("The server took too long to answer.");
    case LoadFailure::kTls:
      return N_(
          "A secure connection to the server could not be established, so nothing was loaded.");
    case LoadFailure::kUnreachable:
      return N_("The server could not be reached.");
  }
  return "";
}

std::string render_error_page(std::string_view page_template, LoadFailure failure,
                              std::string_view failed_url, const ErrorPageWords& page) {
  Result<Url> parsed = Url::parse(failed_url);
  const std::string host = parsed ? parsed->hostname() : std::string();
  const Words& words = page.words;
  const std::string_view sentence = failure_sentence(failure);
  // One pass over the template, so that nothing inserted is read again as a
  // placeholder; every value is escaped as it goes in.
  return fill_template(
      page_template,
      {{"message", sentence.empty() ? std::string() : words(sentence)},
       {"host", host},
       // TRANSLATORS: the heading of the page shown when a page could not be loaded.
       {"heading", words("Can’t reach the service")},
       // TRANSLATORS: followed by the host name of the address that failed.
       {"address", words("Address:")},
       {"retry", words("Try again")},
       // TRANSLATORS: %s is the program's name.
       {"note", format_text(words("%s tries again by itself, and at once when the network comes "
                                  "back."),
                            std::array{page.program})},
       {"lang", page.lang},
       {"dir", page.dir}});
}

}  // namespace kv

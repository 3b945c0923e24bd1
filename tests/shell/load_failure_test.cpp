#include "shell/load_failure.h"
#include "base/html_template.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kv {
namespace {

struct ClassifyCase {
  const char* what;
  LoadError error;
  bool network_available;
  LoadFailure expected;
};

TEST(LoadFailure, ClassifiesTheEnginesErrors) {
  const ClassifyCase cases[] = {
      // What the engine reported against a stopped, resetting or missing server.
      {"refused", {"g-io-error-quark", 39}, true, LoadFailure::kRefused},
      {"refused while offline stays refused",
       {"g-io-error-quark", 39},
       false,
       LoadFailure::kRefused},
      {"reset by peer", {"g-io-error-quark", 44}, true, LoadFailure::kReset},
      {"terminated mid-answer", {"g-io-error-quark", 34}, true, LoadFailure::kReset},
      {"not connected", {"g-io-error-quark", 45}, true, LoadFailure::kReset},
      {"timed out", {"g-io-error-quark", 24}, true, LoadFailure::kTimedOut},
      {"timed out offline", {"g-io-error-quark", 24}, false, LoadFailure::kOffline},
      {"name not known", {"g-resolver-error-quark", 0}, true, LoadFailure::kHostNotFound},
      {"resolver temporary failure",
       {"g-resolver-error-quark", 1},
       true,
       LoadFailure::kHostNotFound},
      {"name not known offline", {"g-resolver-error-quark", 0}, false, LoadFailure::kOffline},
      {"host not found (io)", {"g-io-error-quark", 28}, true, LoadFailure::kHostNotFound},
      {"network unreachable", {"g-io-error-quark", 38}, true, LoadFailure::kUnreachable},
      {"network unreachable offline", {"g-io-error-quark", 38}, false, LoadFailure::kOffline},
      {"proxy failed", {"g-io-error-quark", 40}, true, LoadFailure::kUnreachable},
      {"bad certificate", {"g-tls-error-quark", 2}, true, LoadFailure::kTls},
      {"handshake failed offline stays tls", {"g-tls-error-quark", 4}, false, LoadFailure::kTls},
      {"engine transport error", {"WebKitNetworkError", 300}, true, LoadFailure::kUnreachable},
      {"engine generic network error",
       {"WebKitNetworkError", 399},
       true,
       LoadFailure::kUnreachable},
      // Not failures of the network: nothing to show, nothing to retry.
      {"superseded by a newer load", {"WebKitNetworkError", 302}, true, LoadFailure::kNone},
      {"superseded while offline", {"WebKitNetworkError", 302}, false, LoadFailure::kNone},
      {"io cancelled", {"g-io-error-quark", 19}, false, LoadFailure::kNone},
      {"unknown protocol", {"WebKitNetworkError", 301}, true, LoadFailure::kNone},
      {"missing file", {"WebKitNetworkError", 303}, true, LoadFailure::kNone},
      {"download interrupted the load", {"WebKitPolicyError", 102}, true, LoadFailure::kNone},
      {"restricted port", {"WebKitPolicyError", 103}, false, LoadFailure::kNone},
      {"unknown domain", {"some-other-quark", 39}, true, LoadFailure::kNone},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(classify_load_failure(c.error, c.network_available), c.expected) << c.what;
  }
}

TEST(LoadFailure, OnlyNetworkAddressesAreRetried) {
  for (const char* url :
       {"http://127.0.0.1:47613/app?client=desktop",
        "https://example.com/app/desktop-auth?token=a%26b", "HTTPS://EXAMPLE.COM"}) {
    EXPECT_TRUE(retries_address(url)) << url;
  }
  for (const char* url : {"kvapp://localhost/", "kvipc://localhost/x", "file:///etc/passwd",
                          "about:blank", "data:text/html,x", "not a url", ""}) {
    EXPECT_FALSE(retries_address(url)) << url;
  }
}

TEST(LoadFailure, EveryKindHasItsOwnSentence) {
  const LoadFailure kinds[] = {LoadFailure::kOffline,    LoadFailure::kHostNotFound,
                               LoadFailure::kRefused,    LoadFailure::kReset,
                               LoadFailure::kTimedOut,   LoadFailure::kTls,
                               LoadFailure::kUnreachable};
  std::vector<std::string_view> seen;
  for (LoadFailure kind : kinds) {
    const std::string_view sentence = failure_sentence(kind);
    ASSERT_FALSE(sentence.empty());
    EXPECT_EQ(sentence.back(), '.');
    for (std::string_view other : seen) EXPECT_NE(sentence, other);
    seen.push_back(sentence);
  }
}

TEST(ErrorPage, FillsMessageAndHostEscaped) {
  const std::string_view page =
      "<p>{{message}}</p><p title=\"{{host}}\">{{host}}</p>{{unknown}} {{ {{host";
  EXPECT_EQ(render_error_page(page, LoadFailure::kRefused, "http://127.0.0.1:47613/app?x=<b>"),
            "<p>The server refused the connection; it may be down or restarting.</p>"
            "<p title=\"127.0.0.1\">127.0.0.1</p>{{unknown}} {{ {{host");
  // The host can carry characters that mean something in HTML (an opaque
  // host of a non-special scheme); a placeholder inside it is not expanded.
  EXPECT_EQ(render_error_page("[{{host}}]", LoadFailure::kReset, "x://a'b&c\"{{message}}/"),
            "[a&#39;b&amp;c&quot;{{message}}]");
  EXPECT_EQ(render_error_page("[{{host}}]", LoadFailure::kReset, "not a url"), "[]");
  EXPECT_EQ(render_error_page("{{lang}} {{dir}} {{heading}} {{address}} {{retry}} {{note}}",
                              LoadFailure::kRefused, "http://a/"),
            "en ltr Can’t reach the service Address: Try again  tries again by itself, and at "
            "once when the network comes back.");
  EXPECT_EQ(escape_html("<script>alert('x') & \"y\"</script>"),
            "&lt;script&gt;alert(&#39;x&#39;) &amp; &quot;y&quot;&lt;/script&gt;");
}

// The words come from the catalogue the caller hands in, the program's name
// fills the note, and lang and dir follow the language; a translation that
// carries markup is shown as text.
TEST(ErrorPage, SpeaksTheLanguageItIsHanded) {
  ErrorPageWords page;
  page.program = "Prog";
  page.lang = "he";
  page.dir = "rtl";
  page.words.text = [](std::string_view text) -> std::string {
    if (text == "Try again") return "<b>Nochmal</b>";
    if (text == "%s tries again by itself, and at once when the network comes back.")
      return "%s versucht es selbst wieder.";
    if (text.starts_with("The server refused")) return "Abgelehnt.";
    return std::string(text);  // missing from the catalogue: English
  };
  EXPECT_EQ(render_error_page("<html lang=\"{{lang}}\" dir=\"{{dir}}\">{{message}}|{{retry}}|"
                              "{{note}}|{{heading}}",
                              LoadFailure::kRefused, "http://h/", page),
            "<html lang=\"he\" dir=\"rtl\">Abgelehnt.|&lt;b&gt;Nochmal&lt;/b&gt;|Prog versucht "
            "es selbst wieder.|Can’t reach the service");
}

}  // namespace
}  // namespace kv

/*
 * Checks how a request path is mapped to a stored asset. resolve_asset_path picks the key and
 * lookup_asset also decompresses the bytes behind it; the tests call both, which separates a wrong
 * choice of file from a bad stream. The fixture holds five small brotli entries, and single tests
 * remove or damage the root index, the last resort for paths that match nothing.
 */
#include "shell/assets.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace kv {
namespace {

using namespace std::string_view_literals;

// Each entry's bytes are the brotli tool's output for "<name> page".
Assets fixture() {
  Assets assets;
  // The sv suffix takes the length from the literal itself. Without it the zero bytes inside the
  // streams would end the data early.
  assets.files = {
      {"/index.html", "\x21\x20\x00\x04\x68\x6f\x6d\x65\x20\x70\x61\x67\x65\x03"sv},
      {"/about.html", "\xa1\x48\x00\x40\x25\x01\x52\x83\x28\x12\x23\x38"sv},
      {"/docs/index.html", "\x21\x20\x00\x04\x64\x6f\x63\x73\x20\x70\x61\x67\x65\x03"sv},
      {"/caf\xc3\xa9.html", "\x21\x20\x00\x04\x63\x61\x66\x65\x20\x70\x61\x67\x65\x03"sv},
      {"/\xef\xbf\xbd", "\xa1\x78\x00\xc0\x2f\x01\x52\x8a\x00\x53\x2a\xfc\x30\x01"sv},
  };
  return assets;
}

// For "/docs/" the slash is dropped, "/docs" and "/docs.html" are not found, and
// "/docs/index.html" is. "/nothing/here" fails all three and gets the root index.
TEST(AssetLookup, TriesThePathItsHtmlFileItsIndexThenTheRootIndex) {
  const Assets assets = fixture();
  const struct {
    std::string_view request;
    std::string_view key;
    std::string_view body;
  } cases[] = {
      {"/", "/index.html", "home page"},
      {"", "/index.html", "home page"},
      {"/index.html", "/index.html", "home page"},
      {"/index", "/index.html", "home page"},
      {"/about", "/about.html", "about page"},
      {"/about/", "/about.html", "about page"},  // one trailing "/" is dropped
      {"/docs", "/docs/index.html", "docs page"},
      {"/docs/", "/docs/index.html", "docs page"},
      {"/docs/index", "/docs/index.html", "docs page"},
      {"/nothing/here", "/index.html", "home page"},
      {"/about//", "/index.html", "home page"},   // only one trailing "/" is dropped
      {"//about", "/index.html", "home page"},    // only one leading "/" is dropped
      {"%2Fabout", "/about.html", "about page"},  // decoded before the "/" is dropped
      {"/caf%C3%A9", "/caf\xc3\xa9.html", "cafe page"},
      {"/%FF", "/\xef\xbf\xbd", "replacement page"},  // invalid UTF-8 becomes U+FFFD
      {"/%zz", "/index.html", "home page"},           // not an escape: stays as it is
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.request));
    EXPECT_EQ(resolve_asset_path(assets, c.request), c.key);
    EXPECT_EQ(lookup_asset(assets, c.request), c.body);
  }
}

TEST(AssetLookup, FindsNothingWithoutARootIndex) {
  Assets assets = fixture();
  // Without this entry the fallback has nowhere to go, so unknown paths give nullopt, while a path
  // with its own file is still served.
  assets.files.erase("/index.html");
  EXPECT_EQ(lookup_asset(assets, "/missing"), std::nullopt);
  EXPECT_EQ(lookup_asset(assets, "/"), std::nullopt);
  EXPECT_EQ(lookup_asset(assets, "/about"), "about page");
  // An empty table is valid input and gives no asset.
  EXPECT_EQ(lookup_asset(Assets{}, "/index.html"), std::nullopt);
}

TEST(AssetLookup, ReportsAnEntryThatDoesNotDecompressAsMissing) {
  Assets assets = fixture();
  assets.files["/index.html"] = "\x21\x20\x00\x04\x68\x6f"sv;  // truncated stream
  // Choosing the path looks only at the keys, so the damaged entry is still picked. The failure
  // appears on decompression, and lookup does not go on to another candidate.
  EXPECT_EQ(resolve_asset_path(assets, "/"), "/index.html");
  EXPECT_EQ(lookup_asset(assets, "/"), std::nullopt);
  EXPECT_EQ(lookup_asset(assets, "/about"), "about page");
}

}  // namespace
}  // namespace kv

#include "app/resources.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "base/brotli.h"

namespace kv {
namespace {

std::string source_page() {
  std::ifstream in(std::string(KV_TEST_DATA_DIR) + "/../../web/index.html", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(EmbeddedAssets, HoldOnlyTheCompressedPlaceholderPage) {
  const Assets assets = build_assets();
  ASSERT_EQ(assets.files.size(), 1u);
  ASSERT_EQ(assets.files.begin()->first, "/index.html");
  EXPECT_TRUE(assets.global_csp_hashes.empty());
  EXPECT_TRUE(assets.html_csp_hashes.empty());

  const std::string_view stored = assets.files.begin()->second;
  EXPECT_LT(stored.size(), 739u);
  Result<std::string> page =
      brotli_decompress({reinterpret_cast<const uint8_t*>(stored.data()), stored.size()});
  ASSERT_TRUE(page) << page.error().message;
  EXPECT_EQ(page->size(), 739u);
  EXPECT_EQ(*page, source_page());
  EXPECT_NE(page->find("<div>Loading Kestrovane\u2026</div>"), std::string::npos);
  EXPECT_NE(page->find("<html lang=\"en\">"), std::string::npos);
  EXPECT_NE(page->find("<title>Kestrovane</title>"), std::string::npos);
}

TEST(EmbeddedAssets, CarryTheErrorPageOutsideTheTable) {
  const Assets assets = build_assets();
  const std::string_view stored = assets.load_error_page;
  ASSERT_FALSE(stored.empty());
  Result<std::string> page =
      brotli_decompress({reinterpret_cast<const uint8_t*>(stored.data()), stored.size()});
  ASSERT_TRUE(page) << page.error().message;
  std::ifstream in(std::string(KV_TEST_DATA_DIR) + "/../../web/error.html", std::ios::binary);
  EXPECT_EQ(*page, std::string(std::istreambuf_iterator<char>(in), {}));
  for (const char* part :
       {"lang=\"{{lang}}\" dir=\"{{dir}}\"", "{{heading}}", "{{message}}", "{{address}}",
        "{{host}}", ">{{retry}}</button>", "{{note}}", "default-src 'none'"}) {
    EXPECT_NE(page->find(part), std::string::npos) << part;
  }
  // Self-contained: it is shown when the network is the problem.
  for (const char* outside : {"http:", "https:", "//", "src=", "url(", "@import"}) {
    EXPECT_EQ(page->find(outside), std::string::npos) << outside;
  }
  // Never reachable under the shell's own origin.
  EXPECT_EQ(lookup_asset(assets, "/error.html"), lookup_asset(assets, "/index.html"));
}

TEST(EmbeddedAssets, EveryRequestToTheOwnOriginGetsThePlaceholder) {
  const Assets assets = build_assets();
  const std::string page = source_page();
  ASSERT_EQ(page.size(), 739u);
  for (const char* request :
       {"/", "", "/index.html", "/index", "/nothing/here", "%2Findex", "/%E0%A4%A", "/%C3%28"}) {
    EXPECT_EQ(lookup_asset(assets, request), page) << request;
  }
}

TEST(DefaultWindowIcon, IsThe32PixelChartOnARoundedDarkSquare) {
  const Icon icon = default_window_icon();
  ASSERT_EQ(icon.width, 32u);
  ASSERT_EQ(icon.height, 32u);
  ASSERT_EQ(icon.rgba.size(), 4096u);
  // Held by reference to static data, not copied per call.
  EXPECT_EQ(default_window_icon().rgba.data(), icon.rgba.data());

  auto pixel = [&](uint32_t x, uint32_t y) {
    const uint8_t* p = &icon.rgba[(y * 32 + x) * 4];
    return std::array<uint8_t, 4>{p[0], p[1], p[2], p[3]};
  };
  for (auto [x, y] : {std::pair{0u, 0u}, {31u, 0u}, {0u, 31u}, {31u, 31u}}) {
    EXPECT_EQ(pixel(x, y)[3], 0) << x << "," << y;
  }
  const std::array<uint8_t, 4> background{0x0a, 0x0a, 0x0a, 0xff};
  EXPECT_EQ(pixel(16, 3), background);   // above the chart
  EXPECT_EQ(pixel(16, 28), background);  // below it
  EXPECT_EQ(pixel(0, 16), background);   // the straight left edge is opaque

  int line = 0, blended = 0;
  for (uint32_t y = 0; y < 32; ++y) {
    for (uint32_t x = 0; x < 32; ++x) {
      const auto p = pixel(x, y);
      if (p == std::array<uint8_t, 4>{0x5d, 0xa1, 0xe5, 0xff}) ++line;
      // Anti-aliasing: edge pixels lie between the two colours.
      if (p[3] == 0xff && p[2] > 0x0a && p[2] < 0xe5) ++blended;
    }
  }
  EXPECT_GT(line, 20);
  EXPECT_GT(blended, 20);
}

}  // namespace
}  // namespace kv

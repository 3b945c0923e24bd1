/*
 * Maps a request path to a key of the asset table, then uses that key to fetch the compressed
 * bytes and unpack them.
 */
#include "shell/assets.h"

#include "base/brotli.h"
#include "base/percent.h"
#include "base/utf8.h"

namespace kv {

std::optional<std::string_view> resolve_asset_path(const Assets& assets,
                                                   std::string_view request_path) {
  if (request_path.ends_with('/')) request_path.remove_suffix(1);
  std::string path = utf8_decode_lossy(percent_decode(request_path));
  if (path.empty()) {
    path = "index.html";
  } else if (path.starts_with('/')) {
    path.erase(0, 1);
  }
  // A request for "/about/" is "about" by now, so "/about", "/about.html" and "/about/index.html"
  // are tried before the fallback page.
  const std::string candidates[] = {"/" + path, "/" + path + ".html", "/" + path + "/index.html",
                                    "/index.html"};
  for (const std::string& candidate : candidates) {
    // The view refers to the table's own key, not to the local strings, so it stays valid while
    // that entry lives.
    if (auto it = assets.files.find(candidate); it != assets.files.end()) return it->first;
  }
  return std::nullopt;
}

std::optional<std::string> lookup_asset(const Assets& assets, std::string_view request_path) {
  std::optional<std::string_view> key = resolve_asset_path(assets, request_path);
  if (!key) return std::nullopt;
  std::string_view stored = assets.files.find(*key)->second;
  Result<std::string> bytes =
      brotli_decompress({reinterpret_cast<const uint8_t*>(stored.data()), stored.size()});
  if (!bytes) return std::nullopt;
  return std::move(bytes).value();
}

}  // namespace kv

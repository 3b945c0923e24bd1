// Compiled-in front-end assets and the default window icon. Everything here
// refers to static data of the program; nothing is read from disk.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// 8-bit RGBA pixels, rows top to bottom; the pixels stay in static data.
struct Icon {
  uint32_t width = 0;
  uint32_t height = 0;
  std::span<const uint8_t> rgba;  // width * height * 4 bytes
};

// Asset path (beginning with "/") → the asset's Brotli-compressed bytes.
using AssetTable = std::map<std::string, std::string_view, std::less<>>;

// A Content-Security-Policy source hash such as "'sha256-…'".
struct CspHash {
  enum class Kind { kScript, kStyle };
  Kind kind = Kind::kScript;
  std::string hash;
  bool operator==(const CspHash&) const = default;
};

struct Assets {
  AssetTable files;
  std::vector<CspHash> global_csp_hashes;                                    // every page
  std::map<std::string, std::vector<CspHash>, std::less<>> html_csp_hashes;  // per HTML path
  // The Brotli-compressed template of the page shown when a page cannot be
  // loaded for a network reason (see shell/load_failure.h). Not part of the
  // table: it is shown under the failed address, never served by the shell.
  std::string_view load_error_page;
};

// The table key that answers a request path: one trailing "/" removed,
// percent-decoded (invalid UTF-8 replaced), empty meaning "index.html",
// then "/" + path, "/" + path + ".html", "/" + path + "/index.html" and
// finally "/index.html" are tried in order. Nothing when none is present.
std::optional<std::string_view> resolve_asset_path(const Assets& assets,
                                                   std::string_view request_path);

// The decompressed asset that answers a request path. A stored entry that
// does not decompress is reported as missing: the table is produced by the
// build, so a corrupt entry is a build fault, not a reason to end the
// process while serving a page.
std::optional<std::string> lookup_asset(const Assets& assets, std::string_view request_path);

}  // namespace kv

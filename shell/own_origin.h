// The shell's two private URL schemes and the origin of its own pages. The
// shell judges callers by these names and the window layer registers them, so
// both read them from here; the page scripts spell "kvipc" in their own text.
#pragma once

#include <string_view>

namespace kv {

// Serves the embedded front-end; only kOwnOrigin's host is the shell's.
inline constexpr std::string_view kAssetScheme = "kvapp";
// Carries bridge calls, one POST request each.
inline constexpr std::string_view kIpcScheme = "kvipc";
// Pages at this origin are local.
inline constexpr std::string_view kOwnOrigin = "kvapp://localhost";

static_assert(kOwnOrigin.substr(0, kAssetScheme.size()) == kAssetScheme &&
                  kOwnOrigin.substr(kAssetScheme.size()) == "://localhost",
              "the own origin lives under the asset scheme");

}  // namespace kv

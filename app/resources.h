// The embedded resources: the packed front-end assets and the default
// window icon, both compiled into the program.
#pragma once

#include "shell/assets.h"

namespace kv {

// The table of front-end assets and the page for failed loads; both point
// into static data.
Assets build_assets();

// 32 × 32 RGBA pixels, held by reference to static data.
Icon default_window_icon();

}  // namespace kv

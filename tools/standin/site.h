// The stand-in's own pages and scripts, embedded from site/ at build time.
#pragma once

#include <string_view>

namespace kv::standin::site {

extern const std::string_view app_html;
extern const std::string_view desktop_auth_html;
extern const std::string_view missing_token_html;
extern const std::string_view probe_js;

}  // namespace kv::standin::site

// Filling HTML templates whose placeholders take text, never markup.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kv {

std::string escape_html(std::string_view text);

// Replaces each "{{name}}" in `tpl` by its value, HTML-escaped. Unknown
// placeholders are left as they are so that a typo shows on the page.
std::string fill_template(std::string_view tpl,
                          const std::vector<std::pair<std::string_view, std::string>>& values);

}  // namespace kv

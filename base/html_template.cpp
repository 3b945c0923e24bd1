/*
 * Fills placeholders in a single left-to-right pass, escaping each value as it is inserted.
 * Inserted text is not scanned again, so a value containing "{{name}}" appears literally.
 */
#include "base/html_template.h"

namespace kv {

std::string escape_html(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string fill_template(std::string_view tpl,
                          const std::vector<std::pair<std::string_view, std::string>>& values) {
  std::string out;
  out.reserve(tpl.size());
  std::size_t pos = 0;
  while (pos < tpl.size()) {
    auto open = tpl.find("{{", pos);
    if (open == std::string_view::npos) break;
    auto close = tpl.find("}}", open + 2);
    // An unclosed "{{" ends the search; the append after the loop copies it and the rest
    // unchanged.
    if (close == std::string_view::npos) break;
    out.append(tpl.substr(pos, open - pos));
    std::string_view name = tpl.substr(open + 2, close - open - 2);
    bool found = false;
    // Names match exactly, spaces included, so "{{ title }}" does not find "title". With duplicate
    // keys the first one wins.
    for (const auto& [key, value] : values) {
      if (key == name) {
        out += escape_html(value);
        found = true;
        break;
      }
    }
    if (!found) out.append(tpl.substr(open, close + 2 - open));
    pos = close + 2;
  }
  out.append(tpl.substr(pos));
  return out;
}

}  // namespace kv

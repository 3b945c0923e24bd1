#include "shell/desktop/notification_text.h"

#include <algorithm>

#include "base/utf8.h"

namespace kv {
namespace {

constexpr std::string_view kEllipsis = "\u2026";

}  // namespace

std::string notification_text(std::string_view text, std::size_t max_bytes) {
  std::string out;
  out.reserve(std::min(text.size(), max_bytes));
  // Where `out` stood when the last character that leaves room for the
  // ellipsis was added: the cut, should the text not fit.
  std::size_t cut = 0;
  const std::size_t room = max_bytes >= kEllipsis.size() ? max_bytes - kEllipsis.size() : 0;
  while (!text.empty()) {
    const Utf8Unit unit = next_utf8_unit(text);
    const std::string_view piece = unit.valid ? text.substr(0, unit.length) : kReplacementCharacter;
    if (out.size() + piece.size() > max_bytes) {
      out.resize(cut);
      if (max_bytes >= kEllipsis.size()) out += kEllipsis;
      return out;
    }
    out += piece;
    if (out.size() <= room) cut = out.size();
    text.remove_prefix(unit.length);
  }
  return out;
}

}  // namespace kv

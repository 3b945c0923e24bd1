// Filling the program's translatable sentences. A sentence is a gettext
// message in C format ("%s does not open new windows.", "%u of %u"), so
// that msgfmt checks every translation's placeholders against it; filling
// it here, and not with printf, keeps a damaged catalogue from reading
// arguments that are not there.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace kv {

// Marks a text for the translators' template where it is written; it is
// looked up in the catalogue where it is shown.
constexpr const char* N_(const char* text) {
  return text;
}

// Replaces the format's conversions, in order ("%s", "%u", "%d") or by
// position ("%2$s"), with `values`, and "%%" with "%". A conversion without
// a value, or one that is not of these kinds, is left as it is.
std::string format_text(std::string_view format, std::span<const std::string> values);

}  // namespace kv

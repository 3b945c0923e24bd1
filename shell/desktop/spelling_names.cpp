#include "shell/desktop/spelling_names.h"

#include <unicode/uloc.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <array>
#include <optional>

#include "shell/desktop/spelling_choice.h"

namespace kv {

namespace {

// The ICU name of `locale` in `display`, or nothing when ICU has no name for
// it in that language.
std::optional<std::string> display_name(const char* locale, const char* display) {
  UErrorCode status = U_ZERO_ERROR;
  std::array<UChar, 256> wide{};
  const int32_t length = uloc_getDisplayName(locale, display, wide.data(), wide.size(), &status);
  // ICU falls back to the code itself for a language it does not know, and
  // to its root data for a display language it has none of.
  if (U_FAILURE(status) || status == U_USING_DEFAULT_WARNING || length <= 0 ||
      length >= static_cast<int32_t>(wide.size())) {
    return std::nullopt;
  }
  std::array<char, 1024> utf8{};
  int32_t utf8_length = 0;
  u_strToUTF8(utf8.data(), utf8.size(), &utf8_length, wide.data(), length, &status);
  if (U_FAILURE(status) || utf8_length <= 0 || utf8_length >= static_cast<int32_t>(utf8.size())) {
    return std::nullopt;
  }
  return std::string(utf8.data(), static_cast<std::size_t>(utf8_length));
}

}  // namespace

std::string spelling_language_name(const std::string& tag, std::string_view display) {
  if (!is_dictionary_tag(tag)) return tag;
  UErrorCode status = U_ZERO_ERROR;
  std::array<char, ULOC_FULLNAME_CAPACITY> canonical{};
  uloc_canonicalize(tag.c_str(), canonical.data(), canonical.size(), &status);
  if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING) return tag;
  std::string display_locale(display);
  std::replace(display_locale.begin(), display_locale.end(), '-', '_');
  if (auto name = display_name(canonical.data(), display_locale.c_str())) return *name;
  return display_name(canonical.data(), "en").value_or(tag);
}

std::vector<SpellingLanguageItem> spelling_language_items(const std::vector<std::string>& installed,
                                                          std::string_view display) {
  std::vector<std::string> tags;
  for (const auto& tag : installed) {
    if (is_dictionary_tag(tag)) tags.push_back(tag);
  }
  std::sort(tags.begin(), tags.end());
  tags.erase(std::unique(tags.begin(), tags.end()), tags.end());
  std::vector<SpellingLanguageItem> items;
  items.reserve(tags.size());
  for (auto& tag : tags) {
    std::string title = spelling_language_name(tag, display);
    items.push_back({std::move(tag), std::move(title)});
  }
  std::stable_sort(items.begin(), items.end(),
                   [](const auto& a, const auto& b) { return a.title < b.title; });
  return items;
}

}  // namespace kv

// The installed dictionaries as the Spelling menu lists them: each once,
// named by its language for people, in the order of those names.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kv {

struct SpellingLanguageItem {
  std::string tag;    // "de_DE"
  std::string title;  // "German (Germany)"
  bool operator==(const SpellingLanguageItem&) const = default;
};

// "en_US" -> "English (United States)", in the language of the rest of the
// menu (`display`, a BCP 47 tag: "de" names it "Englisch (Vereinigte
// Staaten)"), else in English; a tag the locale data cannot name is shown as
// it is.
std::string spelling_language_name(const std::string& tag, std::string_view display = "en");

// `installed` as enchant lists it (a tag once per back end that has it):
// unique tags, sorted by title, then by tag where titles are the same.
std::vector<SpellingLanguageItem> spelling_language_items(const std::vector<std::string>& installed,
                                                          std::string_view display = "en");

}  // namespace kv

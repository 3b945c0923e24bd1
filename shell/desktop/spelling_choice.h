// What the user chose in Edit ▸ Spelling, the file that keeps it between
// runs, and the languages that spelling is then checked in. The file is the
// program's own: anything that is not exactly what serialize_spelling_choice
// writes (a truncated write, a hand edit gone wrong) reads as no choice, and
// spelling then follows the locale as it does before any choice is made.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

struct SpellingChoice {
  bool enabled = true;
  // Dictionary tags ("de_DE", "en_US"), ascending and unique; never empty
  // (checking in no language is what `enabled` = false is for).
  std::vector<std::string> languages;

  bool operator==(const SpellingChoice&) const = default;
};

// The program writes a few short lines.
inline constexpr std::size_t kMaxSpellingChoiceFile = 16 * 1024;

// Whether `tag` can be a dictionary's tag as the file keeps it: letters,
// digits, '_', '-', '@' and '.', at most 64 of them.
bool is_dictionary_tag(std::string_view tag);

// nullopt when `text` is not exactly a choice file as this program writes
// it, with `header` (FileHeaders) as its first line.
std::optional<SpellingChoice> parse_spelling_choice(std::string_view text, std::string_view header);

std::string serialize_spelling_choice(const SpellingChoice& choice, std::string_view header);

struct SpellingState {
  bool enabled = false;  // false also when no chosen language has a dictionary
  std::vector<std::string> languages;
  bool operator==(const SpellingState&) const = default;
};

// What spelling checks with: the stored choice's languages that are still
// installed, in the choice's order; with no choice, or none of its languages
// left installed, the locale's default (spelling_languages).
SpellingState effective_spelling(const std::optional<SpellingChoice>& stored,
                                 const std::vector<std::string>& installed,
                                 const std::vector<std::string>& locale_names);

// The choice after the user checks or unchecks `tag` in the menu, starting
// from what is in effect. The last language cannot be unchecked: the result
// is then nullopt and the item stays checked.
std::optional<SpellingChoice> with_language(const SpellingState& current, std::string_view tag,
                                            bool checked);

// The choice after the user turns checking on or off, keeping the languages
// in effect; nullopt when there is no language to check in.
std::optional<SpellingChoice> with_checking(const SpellingState& current, bool enabled);

}  // namespace kv

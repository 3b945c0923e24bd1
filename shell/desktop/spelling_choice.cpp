#include "shell/desktop/spelling_choice.h"

#include <algorithm>

#include "shell/desktop/spelling_languages.h"

namespace kv {
namespace {

constexpr std::string_view kOn = "check on";
constexpr std::string_view kOff = "check off";
constexpr std::string_view kLanguage = "language ";

bool is_tag_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-' || c == '@' || c == '.';
}

}  // namespace

bool is_dictionary_tag(std::string_view tag) {
  return !tag.empty() && tag.size() <= 64 && std::all_of(tag.begin(), tag.end(), is_tag_char);
}

std::optional<SpellingChoice> parse_spelling_choice(std::string_view text,
                                                    std::string_view header) {
  if (text.size() > kMaxSpellingChoiceFile) return std::nullopt;
  // Every line ends with a newline: a file cut short mid-line is refused
  // rather than read as the languages before the cut.
  if (text.empty() || text.back() != '\n') return std::nullopt;
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  if (lines.size() < 3 || lines[0] != header) return std::nullopt;
  SpellingChoice choice;
  if (lines[1] == kOn) {
    choice.enabled = true;
  } else if (lines[1] == kOff) {
    choice.enabled = false;
  } else {
    return std::nullopt;
  }
  for (std::size_t i = 2; i < lines.size(); ++i) {
    if (!lines[i].starts_with(kLanguage)) return std::nullopt;
    const std::string_view tag = lines[i].substr(kLanguage.size());
    if (!is_dictionary_tag(tag)) return std::nullopt;
    // The writer puts each language once, in ascending order.
    if (!choice.languages.empty() && choice.languages.back() >= tag) return std::nullopt;
    choice.languages.emplace_back(tag);
  }
  return choice;
}

std::string serialize_spelling_choice(const SpellingChoice& choice, std::string_view header) {
  std::string text(header);
  text += '\n';
  text += choice.enabled ? kOn : kOff;
  text += '\n';
  for (const auto& tag : choice.languages) {
    text += kLanguage;
    text += tag;
    text += '\n';
  }
  return text;
}

SpellingState effective_spelling(const std::optional<SpellingChoice>& stored,
                                 const std::vector<std::string>& installed,
                                 const std::vector<std::string>& locale_names) {
  SpellingState state;
  if (stored) {
    for (const auto& tag : stored->languages) {
      if (std::find(installed.begin(), installed.end(), tag) != installed.end()) {
        state.languages.push_back(tag);
      }
    }
  }
  // A choice whose dictionaries were all removed since is as good as none.
  if (state.languages.empty()) state.languages = spelling_languages(locale_names, installed);
  state.enabled = (stored ? stored->enabled : true) && !state.languages.empty();
  return state;
}

std::optional<SpellingChoice> with_language(const SpellingState& current, std::string_view tag,
                                            bool checked) {
  if (!is_dictionary_tag(tag)) return std::nullopt;
  SpellingChoice choice{.enabled = current.enabled, .languages = current.languages};
  // A choice with no language in effect (no dictionary for the locale) is
  // still a choice of checking: picking a language turns checking on.
  if (current.languages.empty()) choice.enabled = true;
  auto& languages = choice.languages;
  std::sort(languages.begin(), languages.end());
  languages.erase(std::unique(languages.begin(), languages.end()), languages.end());
  const auto at = std::lower_bound(languages.begin(), languages.end(), tag);
  const bool present = at != languages.end() && *at == tag;
  if (checked && !present) languages.insert(at, std::string(tag));
  if (!checked && present) {
    if (languages.size() == 1) return std::nullopt;
    languages.erase(at);
  }
  return choice;
}

std::optional<SpellingChoice> with_checking(const SpellingState& current, bool enabled) {
  if (current.languages.empty()) return std::nullopt;
  SpellingChoice choice{.enabled = enabled, .languages = current.languages};
  std::sort(choice.languages.begin(), choice.languages.end());
  choice.languages.erase(std::unique(choice.languages.begin(), choice.languages.end()),
                         choice.languages.end());
  return choice;
}

}  // namespace kv

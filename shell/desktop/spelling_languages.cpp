#include "shell/desktop/spelling_languages.h"

#include <algorithm>
#include <string_view>

namespace kv {
namespace {

// "de_AT.UTF-8@euro" -> "de_AT".
std::string_view strip_codeset(std::string_view name) {
  return name.substr(0, name.find_first_of(".@"));
}

// The language part of a locale name or dictionary tag: "de" of "de_AT".
std::string_view language_of(std::string_view tag) {
  return tag.substr(0, tag.find_first_of("_-"));
}

bool contains(const std::vector<std::string>& list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// The dictionary to use for `language` when the user's own variant is not
// installed: the language's own, else the one for its home country
// ("de_DE", "fr_FR"), else the first in alphabetical order.
const std::string* dictionary_for_language(std::string_view language,
                                           const std::vector<std::string>& installed) {
  std::string home(language);
  home += '_';
  for (char c : language) home += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  const std::string* best = nullptr;
  int best_rank = 3;
  for (const auto& tag : installed) {
    if (language_of(tag) != language) continue;
    const int rank = tag == language ? 0 : tag == home ? 1 : 2;
    if (rank < best_rank || (rank == best_rank && best && tag < *best)) {
      best = &tag;
      best_rank = rank;
    }
  }
  return best;
}

}  // namespace

std::vector<std::string> spelling_languages(const std::vector<std::string>& locale_names,
                                            const std::vector<std::string>& installed) {
  std::vector<std::string> chosen;
  auto has_language = [&](std::string_view language) {
    return std::any_of(chosen.begin(), chosen.end(),
                       [&](const std::string& tag) { return language_of(tag) == language; });
  };
  for (const auto& name : locale_names) {
    const std::string_view locale = strip_codeset(name);
    const std::string_view language = language_of(locale);
    if (language.empty() || locale == "C" || locale == "POSIX") continue;
    if (contains(installed, locale)) {
      if (!contains(chosen, locale)) chosen.emplace_back(locale);
      continue;
    }
    if (has_language(language)) continue;
    if (const std::string* tag = dictionary_for_language(language, installed)) {
      chosen.push_back(*tag);
    }
  }
  if (chosen.empty()) {
    const bool us = contains(installed, "en_US");
    if (us) return {"en_US"};
    if (const std::string* tag = dictionary_for_language("en", installed)) return {*tag};
  }
  return chosen;
}

}  // namespace kv

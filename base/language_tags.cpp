#include "base/language_tags.h"

#include <algorithm>
#include <array>

#include "base/ascii.h"

namespace kv {
namespace {

bool all_of(std::string_view s, bool (*pred)(char)) {
  return std::all_of(s.begin(), s.end(), pred);
}

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

bool is_c_locale(std::string_view locale) {
  return locale == "C" || locale == "POSIX" || locale.starts_with("C.") ||
         locale.starts_with("C@") || locale.starts_with("POSIX.");
}

// glibc's modifiers that name a script or a variant; the rest (euro,
// collation choices) say nothing of the language.
struct Modifier {
  std::string_view name;
  std::string_view script;
  std::string_view variant;
};
constexpr std::array kModifiers{
    Modifier{"latin", "Latn", ""},        Modifier{"cyrillic", "Cyrl", ""},
    Modifier{"devanagari", "Deva", ""},   Modifier{"iqtelif", "Latn", ""},
    Modifier{"valencia", "", "valencia"},
};

}  // namespace

std::optional<std::string> language_tag(std::string_view locale) {
  if (is_c_locale(locale)) return "en-US";
  std::string_view modifier;
  if (const size_t at = locale.find('@'); at != std::string_view::npos) {
    modifier = locale.substr(at + 1);
    locale = locale.substr(0, at);
  }
  if (const size_t dot = locale.find('.'); dot != std::string_view::npos) {
    locale = locale.substr(0, dot);
  }
  std::string_view territory;
  if (const size_t bar = locale.find('_'); bar != std::string_view::npos) {
    territory = locale.substr(bar + 1);
    locale = locale.substr(0, bar);
  }
  // A primary language subtag of two or three letters (BCP 47 reserves four
  // and allows five to eight only for registered ones no locale uses).
  if (locale.size() < 2 || locale.size() > 3 || !all_of(locale, ascii::is_alpha))
    return std::nullopt;
  std::string tag = ascii::to_lower(locale);
  std::string_view variant;
  for (const Modifier& m : kModifiers) {
    if (ascii::equal_ignoring_case(modifier, m.name)) {
      if (!m.script.empty()) tag += "-" + std::string(m.script);
      variant = m.variant;
    }
  }
  if (!territory.empty()) {
    if (territory.size() == 2 && all_of(territory, ascii::is_alpha)) {
      tag += "-" + upper(territory);
    } else if (territory.size() == 3 && all_of(territory, ascii::is_digit)) {
      tag += "-" + std::string(territory);
    } else if (!all_of(territory,
                       [](char c) { return ascii::is_alpha(c) || ascii::is_digit(c); })) {
      return std::nullopt;  // not a locale name at all
    }
    // Other territories ("de_XYZ") are dropped, the language stays.
  }
  if (!variant.empty()) tag += "-" + std::string(variant);
  return tag;
}

std::vector<std::string> preferred_language_tags(const LocaleVariables& variables) {
  std::string_view locale = variables.lc_all;
  if (locale.empty()) locale = variables.lc_messages;
  if (locale.empty()) locale = variables.lang;

  std::vector<std::string> tags;
  auto add = [&tags](std::string tag, size_t at) {
    if (std::find(tags.begin(), tags.end(), tag) != tags.end()) return;
    tags.insert(tags.begin() + static_cast<std::ptrdiff_t>(std::min(at, tags.size())),
                std::move(tag));
  };
  const bool plain_c = locale.empty() || locale == "C" || locale == "POSIX";
  if (!plain_c) {
    std::string_view rest = variables.language;
    while (!rest.empty()) {
      const size_t colon = rest.find(':');
      const std::string_view entry = rest.substr(0, colon);
      rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
      // A "C" entry ends what gettext looks up: English from there on.
      if (auto tag = language_tag(entry)) add(std::move(*tag), tags.size());
    }
  }
  if (auto tag = language_tag(locale.empty() ? "C" : locale)) {
    // "de-DE" goes before a bare "de" from LANGUAGE: the same language,
    // said more exactly.
    const std::string language = tag->substr(0, tag->find('-'));
    const auto bare = std::find(tags.begin(), tags.end(), language);
    add(std::move(*tag), bare == tags.end() ? tags.size() : size_t(bare - tags.begin()));
  }
  if (tags.empty()) tags.push_back("en-US");
  return tags;
}

}  // namespace kv

// The user's languages as web pages read them: the locale's variables, in
// the order gettext reads them, turned into BCP 47 tags.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// The variables that name the user's languages, as the environment holds
// them (empty when unset).
struct LocaleVariables {
  std::string_view language = {};  // LANGUAGE: a priority list, "de:fr"
  std::string_view lc_all = {};
  std::string_view lc_messages = {};
  std::string_view lang = {};
};

// The BCP 47 tag of one POSIX locale name, language[_territory][.codeset]
// [@modifier]: "de_DE.UTF-8@euro" -> "de-DE", "pt_BR" -> "pt-BR",
// "sr@latin" -> "sr-Latn", "ca_ES@valencia" -> "ca-ES-valencia". The C and
// POSIX locales are "en-US". Nothing for a name that is no locale name.
std::optional<std::string> language_tag(std::string_view locale);

// The user's languages, most wanted first, without duplicates: LANGUAGE's
// entries, then the locale that messages follow (the first set of LC_ALL,
// LC_MESSAGES and LANG). As gettext does, LANGUAGE counts only when that
// locale is not plain C or POSIX. A region-less entry that the locale
// refines ("de" under de_DE) follows the locale's tag, which comes first.
// Never empty: with nothing usable the list is "en-US".
std::vector<std::string> preferred_language_tags(const LocaleVariables& variables);

}  // namespace kv

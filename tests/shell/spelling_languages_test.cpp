/*
 * Checks how the locale's list of languages is matched to the installed dictionaries.
 * spelling_languages walks the locale in order and adds at most one dictionary for an entry, so
 * the result keeps the user's preference and has no repeats.
 */
#include "shell/desktop/spelling_languages.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

using List = std::vector<std::string>;

TEST(SpellingLanguages, PicksAnInstalledDictionaryPerLanguage) {
  const List common = {"de_AT", "de_CH", "de_DE", "en_GB", "en_US", "fr", "pt_BR"};
  struct Case {
    const char* name;
    List locale;
    List installed;
    List expected;
  };
  // An exact tag wins, then the bare language, then its home country, then another country's:
  // `pt_PT` ends at `pt_BR`. English is the last resort and is used only when nothing else
  // matched. Without `en_US` the pick is `en_AU`, which sorts before `en_GB` although the row
  // lists it later.
  const Case cases[] = {
      {"language and country", {"de_AT.UTF-8", "de_AT", "de.UTF-8", "de", "C"}, common, {"de_AT"}},
      {"codeset and modifier stripped", {"de_CH.ISO-8859-1@euro"}, common, {"de_CH"}},
      {"the home country for a language alone", {"de"}, common, {"de_DE"}},
      {"the language's own before a country's", {"fr_CA", "fr"}, common, {"fr"}},
      {"another country's when the user's is missing", {"pt_PT.UTF-8", "pt"}, common, {"pt_BR"}},
      {"several languages in order",
       {"fr_FR.UTF-8", "fr_FR", "fr", "en_GB", "en", "C"},
       common,
       {"fr", "en_GB"}},
      {"two variants both asked for", {"en_GB", "en_US"}, common, {"en_GB", "en_US"}},
      {"no repeats", {"de_DE", "de_DE.UTF-8", "de"}, common, {"de_DE"}},
      {"missing languages are left out", {"nl_NL", "nl", "de_DE", "C"}, common, {"de_DE"}},
      {"English when no language has one", {"nl_NL.UTF-8", "nl", "C"}, common, {"en_US"}},
      {"English for the C locale", {"C.UTF-8", "C", "POSIX"}, common, {"en_US"}},
      {"another English without en_US", {"C"}, {"de_DE", "en_GB", "en_AU"}, {"en_AU"}},
      {"nothing without English", {"nl_NL", "C"}, {"de_DE"}, {}},
      {"nothing installed", {"en_US.UTF-8", "en_US", "en"}, {}, {}},
      {"no languages at all", {}, {"en_US"}, {"en_US"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(spelling_languages(c.locale, c.installed), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace kv

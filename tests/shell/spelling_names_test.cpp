/*
 * Checks the names that the language menu shows for dictionary tags. spelling_language_name turns
 * one tag into a readable name, in English unless a display language is given, and
 * spelling_language_items builds the menu's list from many tags.
 */
#include "shell/desktop/spelling_names.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

using Items = std::vector<SpellingLanguageItem>;

TEST(SpellingNames, NamesLanguagesForPeople) {
  struct Case {
    const char* tag;
    const char* expected;
  };
  // A tag that cannot be named, whether unknown or malformed, comes back unchanged, so the caller
  // still has something to show. Hyphen and underscore both separate the country.
  const Case cases[] = {
      {"en_US", "English (United States)"},
      {"de_DE", "German (Germany)"},
      {"de-AT", "German (Austria)"},
      {"fr", "French"},
      {"pt_BR", "Portuguese (Brazil)"},
      {"xq_ZZ", "xq_ZZ"},  // a language the locale data does not know
      {"", ""},
      {"en US", "en US"},
  };
  for (const auto& c : cases) EXPECT_EQ(spelling_language_name(c.tag), c.expected) << c.tag;
}

// In the language of the menu around them; a language ICU cannot name them
// in leaves them English.
TEST(SpellingNames, NamesInTheMenusLanguage) {
  struct Case {
    const char* tag;
    const char* display;
    const char* expected;
  };
  // Two different failures: an unknown display language `xq` falls back to English names, while an
  // unknown tag `xq_ZZ` stays a tag in any display language.
  const Case cases[] = {
      {"de_DE", "de", "Deutsch (Deutschland)"},
      {"en_US", "de", "Englisch (Vereinigte Staaten)"},
      {"en_US", "fr", "anglais (États-Unis)"},
      {"pt_BR", "pt-BR", "português (Brasil)"},
      {"de_DE", "ja", "ドイツ語 (ドイツ)"},
      {"de_DE", "xq", "German (Germany)"},
      {"xq_ZZ", "de", "xq_ZZ"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(spelling_language_name(c.tag, c.display), c.expected) << c.tag << " in " << c.display;
  }
  EXPECT_EQ(
      spelling_language_items({"en_US", "de_DE"}, "de"),
      (Items{{"de_DE", "Deutsch (Deutschland)"}, {"en_US", "Englisch (Vereinigte Staaten)"}}));
}

TEST(SpellingNames, ItemsAreUniqueAndSortedByName) {
  // The order follows the name, not the tag: `de_DE` comes last because German sorts after French.
  EXPECT_EQ(spelling_language_items({"en_US", "de_DE", "en_US", "en_GB", "de_DE", "fr"}),
            (Items{{"en_GB", "English (United Kingdom)"},
                   {"en_US", "English (United States)"},
                   {"fr", "French"},
                   {"de_DE", "German (Germany)"}}));
  EXPECT_EQ(spelling_language_items({}), Items{});
  // A malformed tag gets no menu entry, unlike the single lookup, which returns it as it is.
  EXPECT_EQ(spelling_language_items({"bad tag"}), Items{});
}

}  // namespace
}  // namespace kv

/*
 * Checks the user's choice of spelling languages from file to menu. parse_spelling_choice and
 * serialize_spelling_choice keep the choice in a strict text form, effective_spelling combines it
 * with the installed dictionaries and the locale into the state in use, and with_language and
 * with_checking turn a menu click on that state into a new choice to store. A stored choice holds
 * its languages sorted, without repeats and with at least one entry, and these tests pin that rule
 * at both ends.
 */
#include "shell/desktop/spelling_choice.h"

#include <gtest/gtest.h>

#include <string>

namespace kv {
namespace {

using List = std::vector<std::string>;

// Any first line: the program names its own (app/).
constexpr std::string_view kFirstLine = "kestrovane-spelling 1";

// The form is the first line, one `check on` or `check off`, then one or more `language` lines in
// rising order. An empty optional means that the whole text is refused.
TEST(SpellingChoiceFile, ReadsOnlyWhatTheProgramWrites) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<SpellingChoice> expected;
  };
  // The text cut in mid-line ends in `en_U`, which could pass for a tag; the missing newline gives
  // it away. A tag of 65 characters is over the length limit.
  const Case cases[] = {
      {"one language", "kestrovane-spelling 1\ncheck on\nlanguage en_US\n",
       SpellingChoice{true, {"en_US"}}},
      {"several, checking off",
       "kestrovane-spelling 1\ncheck off\nlanguage de_DE\nlanguage en_US\n",
       SpellingChoice{false, {"de_DE", "en_US"}}},
      {"empty", "", std::nullopt},
      {"cut short mid-line", "kestrovane-spelling 1\ncheck on\nlanguage en_U", std::nullopt},
      {"cut before the languages", "kestrovane-spelling 1\ncheck on\n", std::nullopt},
      {"another version", "kestrovane-spelling 2\ncheck on\nlanguage en_US\n", std::nullopt},
      {"no header", "check on\nlanguage en_US\n", std::nullopt},
      {"unknown switch", "kestrovane-spelling 1\ncheck yes\nlanguage en_US\n", std::nullopt},
      {"out of order", "kestrovane-spelling 1\ncheck on\nlanguage en_US\nlanguage de_DE\n",
       std::nullopt},
      {"repeated", "kestrovane-spelling 1\ncheck on\nlanguage de_DE\nlanguage de_DE\n",
       std::nullopt},
      {"empty tag", "kestrovane-spelling 1\ncheck on\nlanguage \n", std::nullopt},
      {"tag with a space", "kestrovane-spelling 1\ncheck on\nlanguage en US\n", std::nullopt},
      {"path as a tag", "kestrovane-spelling 1\ncheck on\nlanguage ../x\n", std::nullopt},
      {"carriage returns", "kestrovane-spelling 1\r\ncheck on\r\nlanguage en_US\r\n", std::nullopt},
      {"blank line", "kestrovane-spelling 1\ncheck on\n\nlanguage en_US\n", std::nullopt},
      {"NUL in a tag", std::string("kestrovane-spelling 1\ncheck on\nlanguage en\0US\n", 45),
       std::nullopt},
      {"too long", "kestrovane-spelling 1\ncheck on\nlanguage " + std::string(65, 'a') + "\n",
       std::nullopt},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_spelling_choice(c.text, kFirstLine);
    EXPECT_EQ(parsed, c.expected) << c.name;
    // Text that was accepted must be written back byte for byte, so no choice has two spellings in
    // the file.
    if (parsed) {
      EXPECT_EQ(serialize_spelling_choice(*parsed, kFirstLine), c.text) << c.name;
    }
  }
}

TEST(SpellingChoice, EffectiveLanguages) {
  const List installed = {"de_DE", "en_GB", "en_US", "fr"};
  // The forms a locale expands to, the most specific first.
  const List locale = {"en_GB.UTF-8", "en_GB", "en", "C"};
  struct Case {
    const char* name;
    std::optional<SpellingChoice> stored;
    List installed;
    SpellingState expected;
  };
  // Stored languages are first reduced to those installed: `de_DE` and `nl` leave `de_DE`. If none
  // is left the locale decides, as it does with no choice at all, and if that finds no dictionary
  // either, checking is off even though the stored choice said on.
  const Case cases[] = {
      {"no choice: the locale's", std::nullopt, installed, {true, {"en_GB"}}},
      {"the choice replaces the locale's",
       SpellingChoice{true, {"de_DE", "fr"}},
       installed,
       {true, {"de_DE", "fr"}}},
      {"checking off keeps the languages",
       SpellingChoice{false, {"de_DE"}},
       installed,
       {false, {"de_DE"}}},
      {"a removed dictionary is left out",
       SpellingChoice{true, {"de_DE", "nl"}},
       installed,
       {true, {"de_DE"}}},
      {"all removed: the locale's", SpellingChoice{true, {"nl"}}, installed, {true, {"en_GB"}}},
      {"nothing installed: off", SpellingChoice{true, {"de_DE"}}, {}, {false, {}}},
      {"no choice, nothing installed: off", std::nullopt, {}, {false, {}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(effective_spelling(c.stored, c.installed, locale), c.expected) << c.name;
  }
}

TEST(SpellingChoice, MenuChanges) {
  const SpellingState english{true, {"en_US"}};
  const SpellingState two{true, {"en_US", "de_DE"}};  // the locale's order, not sorted
  struct Case {
    const char* name;
    SpellingState current;
    std::string tag;
    bool checked;
    std::optional<SpellingChoice> expected;
  };
  // An empty result means that there is nothing to store: the click would remove the last
  // language, or the tag is malformed. Results are sorted even when the current state is not,
  // since the file accepts only sorted tags. Adding a language leaves the switch as it was, except
  // when no language was in effect: then checking was off for lack of one, and the first one turns
  // it on.
  const Case cases[] = {
      {"adding a language", english, "de_DE", true, SpellingChoice{true, {"de_DE", "en_US"}}},
      {"adding one already there", two, "de_DE", true, SpellingChoice{true, {"de_DE", "en_US"}}},
      {"removing one of two", two, "en_US", false, SpellingChoice{true, {"de_DE"}}},
      {"the last one stays", english, "en_US", false, std::nullopt},
      {"removing one not there", english, "de_DE", false, SpellingChoice{true, {"en_US"}}},
      {"checking off stays off",
       {false, {"en_US"}},
       "de_DE",
       true,
       SpellingChoice{false, {"de_DE", "en_US"}}},
      {"the first language when none was in effect",
       {false, {}},
       "de_DE",
       true,
       SpellingChoice{true, {"de_DE"}}},
      {"not a tag", english, "de DE", true, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(with_language(c.current, c.tag, c.checked), c.expected) << c.name;
  }
  // The parentheses around the expected value are needed because the preprocessor would split the
  // macro's arguments at the comma inside the braces.
  EXPECT_EQ(with_checking(two, false), (SpellingChoice{false, {"de_DE", "en_US"}}));
  EXPECT_EQ(with_checking({false, {"en_US"}}, true), (SpellingChoice{true, {"en_US"}}));
  // With no language there is nothing to check against, and a choice without languages could not
  // be read back from the file.
  EXPECT_EQ(with_checking({false, {}}, true), std::nullopt);
}

}  // namespace
}  // namespace kv

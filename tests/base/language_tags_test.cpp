#include "base/language_tags.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

TEST(LanguageTag, LocaleNamesBecomeTags) {
  const struct {
    std::string_view locale;
    std::optional<std::string> tag;
  } cases[] = {
      {"de_DE.UTF-8@euro", "de-DE"},
      {"de_DE.UTF-8", "de-DE"},
      {"de", "de"},
      {"pt_BR", "pt-BR"},
      {"zh_CN.GB18030", "zh-CN"},
      {"sr@latin", "sr-Latn"},
      {"sr_RS@latin", "sr-Latn-RS"},
      {"uz_UZ.UTF-8@cyrillic", "uz-Cyrl-UZ"},
      {"ca_ES.UTF-8@valencia", "ca-ES-valencia"},
      {"es_419", "es-419"},
      {"ast_ES", "ast-ES"},
      {"EN_gb", "en-GB"},
      {"C", "en-US"},
      {"C.UTF-8", "en-US"},
      {"C.utf8", "en-US"},
      {"POSIX", "en-US"},
      // A territory no tag can carry is dropped; the language is kept.
      {"de_XYZ", "de"},
      {"", std::nullopt},
      {"x", std::nullopt},
      {"german", std::nullopt},
      {"12_DE", std::nullopt},
      {"de_D-E", std::nullopt},
      {"/etc/passwd", std::nullopt},
      {"de-DE", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(language_tag(c.locale), c.tag) << c.locale;
  }
}

TEST(LanguageTag, PreferredListFollowsGettextsOrder) {
  using Tags = std::vector<std::string>;
  const struct {
    LocaleVariables variables;
    Tags tags;
  } cases[] = {
      {{.lang = "de_DE.UTF-8@euro"}, Tags{"de-DE"}},
      {{.lang = "C"}, Tags{"en-US"}},
      {{.lang = "C.UTF-8"}, Tags{"en-US"}},
      {{.lang = "POSIX"}, Tags{"en-US"}},
      {{}, Tags{"en-US"}},
      {{.lang = "garbage!"}, Tags{"en-US"}},
      {{.language = "::", .lang = "de_DE.UTF-8"}, Tags{"de-DE"}},
      {{.language = "de:fr", .lang = "de_DE.UTF-8"}, Tags{"de-DE", "de", "fr"}},
      {{.language = "de:en", .lang = "de_DE.UTF-8"}, Tags{"de-DE", "de", "en"}},
      {{.language = "fr:de", .lang = "de_DE.UTF-8"}, Tags{"fr", "de-DE", "de"}},
      {{.language = "pt_BR:pt", .lang = "pt_BR.UTF-8"}, Tags{"pt-BR", "pt"}},
      {{.language = "sr@latin", .lang = "sr_RS.UTF-8@latin"}, Tags{"sr-Latn", "sr-Latn-RS"}},
      // C.UTF-8 is no plain C: gettext follows LANGUAGE under it.
      {{.language = "de", .lang = "C.UTF-8"}, Tags{"de", "en-US"}},
      // Under plain C gettext ignores LANGUAGE, and so does the page.
      {{.language = "de", .lang = "C"}, Tags{"en-US"}},
      {{.language = "de", .lang = "POSIX"}, Tags{"en-US"}},
      // LC_ALL wins over LC_MESSAGES, which wins over LANG.
      {{.lc_all = "fr_FR.UTF-8", .lc_messages = "it_IT", .lang = "de_DE"}, Tags{"fr-FR"}},
      {{.lc_messages = "it_IT.UTF-8", .lang = "de_DE"}, Tags{"it-IT"}},
      {{.language = "ja:bad!:de", .lang = "ja_JP.UTF-8"}, Tags{"ja-JP", "ja", "de"}},
      {{.language = "de:de_DE:de", .lang = "de_DE.UTF-8"}, Tags{"de", "de-DE"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(preferred_language_tags(c.variables), c.tags)
        << c.variables.language << " / " << c.variables.lc_all << " / " << c.variables.lc_messages
        << " / " << c.variables.lang;
  }
}

}  // namespace
}  // namespace kv

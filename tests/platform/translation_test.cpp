#include "platform/gtk/translation.h"

#include <gtest/gtest.h>
#include <libintl.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace kv::gtk {
namespace {

// A German catalogue that lacks most messages, as one a step behind the
// sources would: what it lacks reads English, never blank.
constexpr const char* kPartialCatalogue = R"(msgid ""
msgstr ""
"Content-Type: text/plain; charset=UTF-8\n"
"Plural-Forms: nplurals=2; plural=(n != 1);\n"

msgctxt "language tag"
msgid "en"
msgstr "de"

msgid "Undo"
msgstr "Rückgängig"

#, c-format
msgid "Quit %s"
msgstr "%s beenden"

#, c-format
msgid "%s match"
msgid_plural "%s matches"
msgstr[0] "%s Treffer"
msgstr[1] "%s Treffer"
)";

class Translation : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ =
        std::filesystem::temp_directory_path() / ("kv-translation-" + std::to_string(getpid()));
    const auto messages = folder_ / "de" / "LC_MESSAGES";
    std::filesystem::create_directories(messages);
    const auto po = folder_ / "de.po";
    std::ofstream(po) << kPartialCatalogue;
    const std::string compile = "msgfmt --check -o '" +
                                (messages / (std::string(text_domain()) + ".mo")).string() + "' '" +
                                po.string() + "'";
    ASSERT_EQ(std::system(compile.c_str()), 0) << compile;
    // A German locale of its own: glibc 2.39 and later ignore LANGUAGE
    // under C.UTF-8 as under C (tools/setup-debian.sh generates it).
    setenv("LANGUAGE", "de", 1);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
    bindtextdomain(text_domain(), folder_.c_str());
    bind_textdomain_codeset(text_domain(), "UTF-8");
  }
  void TearDown() override {
    unsetenv("LANGUAGE");
    std::setlocale(LC_ALL, "C");
    std::filesystem::remove_all(folder_);
  }
  std::filesystem::path folder_;
};

TEST_F(Translation, LooksUpTheCatalogueAndReadsEnglishForWhatItLacks) {
  EXPECT_STREQ(tr("Undo"), "Rückgängig");
  EXPECT_STREQ(tr("Redo"), "Redo");
  // "" is the catalogue's header to gettext; it stays "".
  EXPECT_STREQ(tr(""), "");
  EXPECT_EQ(tr("Quit %s", "Prog"), "Prog beenden");
  EXPECT_EQ(tr("About %s", "Prog"), "About Prog");
  EXPECT_EQ(shell_words()("%s match", "%s matches", 1), "%s Treffer");
  EXPECT_EQ(shell_words()("No matches"), "No matches");
  EXPECT_EQ(shell_words()(""), "");
  EXPECT_EQ(words_language(), "de");
}

}  // namespace
}  // namespace kv::gtk

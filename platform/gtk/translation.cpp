#include "platform/gtk/translation.h"

#include <gtk/gtk.h>
#include <libintl.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cstdlib>

#include "base/language_tags.h"
#include "base/text_format.h"

namespace kv::gtk {
namespace {

// The folder of the running program, from the kernel's link to it.
std::string program_folder() {
  std::array<char, PATH_MAX> path{};
  const ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (n <= 0) return {};
  std::string exe(path.data(), static_cast<size_t>(n));
  const size_t slash = exe.rfind('/');
  return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

// Where the catalogues are: "locale" beside the program in a build folder
// (the build puts them there), else share/locale of the prefix the program
// is installed under (libexec/<name>/ is two folders below it), so that an
// installation under any prefix finds its own.
std::string locale_folder() {
  const std::string folder = program_folder();
  if (folder.empty()) return KV_INSTALLED_LOCALE_DIR;
  const std::string beside = folder + "/locale";
  if (g_file_test(beside.c_str(), G_FILE_TEST_IS_DIR)) return beside;
  return folder + "/../../share/locale";
}

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

const char* text_domain() {
  return KV_TEXT_DOMAIN;
}

void bind_translations() {
  bindtextdomain(KV_TEXT_DOMAIN, locale_folder().c_str());
  bind_textdomain_codeset(KV_TEXT_DOMAIN, "UTF-8");
}

const char* tr(const char* text) {
  // gettext answers "" with the catalogue's header.
  if (!text || !*text) return text;
  // GLib's look-up, which GTK's own words go through too.
  return g_dgettext(KV_TEXT_DOMAIN, text);
}

std::string tr(const char* text, std::string_view value) {
  return format_text(tr(text), std::array{std::string(value)});
}

const Words& shell_words() {
  static const Words words{.text = [](std::string_view text) -> std::string {
                             const std::string key(text);
                             if (key.empty()) return key;
                             return g_dgettext(KV_TEXT_DOMAIN, key.c_str());
                           },
                           .plural = [](std::string_view singular, std::string_view plural,
                                        unsigned long count) -> std::string {
                             const std::string one(singular);
                             const std::string many(plural);
                             return g_dngettext(KV_TEXT_DOMAIN, one.c_str(), many.c_str(), count);
                           }};
  return words;
}

std::string words_language() {
  // TRANSLATORS: the BCP 47 tag of this translation's language ("de",
  // "pt-BR", "zh-CN"); the program's own pages name their language with it.
  return g_dpgettext2(KV_TEXT_DOMAIN, "language tag", "en");
}

std::string_view layout_direction() {
  return gtk_widget_get_default_direction() == GTK_TEXT_DIR_RTL ? "rtl" : "ltr";
}

std::vector<std::string> page_languages() {
  const std::string language = env("LANGUAGE");
  const std::string lc_all = env("LC_ALL");
  const std::string lc_messages = env("LC_MESSAGES");
  const std::string lang = env("LANG");
  return preferred_language_tags(LocaleVariables{
      .language = language, .lc_all = lc_all, .lc_messages = lc_messages, .lang = lang});
}

}  // namespace kv::gtk

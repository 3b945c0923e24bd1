// The program's own words in the user's language: gettext with the
// program's text domain, whose catalogues are found beside the windowed
// program in a build folder and under share/locale once installed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "shell/words.h"

namespace kv::gtk {

// The program's text domain, the catalogues' file name.
const char* text_domain();

// Points gettext at the program's catalogues. Reads none of them: gettext
// opens the user's catalogue at the first look-up. Call before GTK starts.
void bind_translations();

// The translation of `text` (a message of the template), or `text`.
const char* tr(const char* text);
// The translation of the format `text` filled with `value` ("%s").
std::string tr(const char* text, std::string_view value);

// The look-up as the shell's code takes it.
const Words& shell_words();

// The BCP 47 tag of the language the words are in ("en" when the user's
// language has no catalogue), and the direction the window is laid out in
// ("ltr" or "rtl"), for the program's own pages.
std::string words_language();
std::string_view layout_direction();

// The user's languages as BCP 47 tags, from the locale's variables, for the
// pages (Accept-Language, navigator.languages).
std::vector<std::string> page_languages();

}  // namespace kv::gtk

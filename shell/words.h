// The shell's words in the user's language. The shell writes its sentences
// in English, which is also what the translators' catalogues are keyed by;
// the platform layer hands in its catalogue's look-up, and without one the
// words stay English.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace kv {

struct Words {
  // The translation of `text`, or `text` itself.
  std::function<std::string(std::string_view text)> text;
  // The form of `singular`/`plural` that `count` takes in the language.
  std::function<std::string(std::string_view singular, std::string_view plural,
                            unsigned long count)>
      plural;

  std::string operator()(std::string_view t) const { return text ? text(t) : std::string(t); }
  std::string operator()(std::string_view singular, std::string_view plural_form,
                         unsigned long count) const {
    if (plural) return plural(singular, plural_form, count);
    return std::string(count == 1 ? singular : plural_form);
  }
};

}  // namespace kv

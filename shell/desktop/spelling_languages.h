// Which dictionaries to check spelling with, from the user's languages and
// the dictionaries installed.
#pragma once

#include <string>
#include <vector>

namespace kv {

// `locale_names`: the user's languages in order of preference, as the C
// library lists them ("de_AT.UTF-8@euro", "de", "C"). `installed`: the
// installed dictionaries' tags ("en_US", "de_DE").
//
// Each language gets the dictionary for its language and country, else one
// for the language alone, unless it already has one from an earlier entry
// ("en_GB" then "en" yields en_GB only). When none of the user's languages
// has a dictionary, English is the fallback if one is installed; when there
// is none of that either, the result is empty.
std::vector<std::string> spelling_languages(const std::vector<std::string>& locale_names,
                                            const std::vector<std::string>& installed);

}  // namespace kv

/*
 * Decides by type names alone what a paste takes; no clipboard data is read here. Names are
 * compared in lower case and without parameters. Both choose_image_type and takes_saved_image ask
 * offers_text first, so text wins over a picture, and for the same list with the default `html` at
 * most one of the two says yes.
 */
#include "shell/window/clipboard_image.h"

#include <algorithm>
#include <cctype>

#include "shell/limits.h"

namespace kv::clipboard {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  // std::tolower is defined only for unsigned char values and EOF, and a plain char above 0x7F may
  // be negative.
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// "image/png; charset=…" names the same type as "image/png".
std::string_view essence(std::string_view type) {
  // The cut comes before the trim, so that a space in front of the semicolon goes too: "image/png
  // ; q=1" gives "image/png".
  const auto semicolon = type.find(';');
  if (semicolon != std::string_view::npos) type = type.substr(0, semicolon);
  while (!type.empty() && type.back() == ' ') type.remove_suffix(1);
  return type;
}

bool offers_text(const std::vector<std::string>& offered, Html html) {
  return std::any_of(offered.begin(), offered.end(), [html](const std::string& type) {
    // Only HTML is passed over: "text/plain" next to it still makes the clipboard one of text.
    if (html == Html::kPictureOnly && lower(essence(type)) == "text/html") return false;
    return is_text_type(type);
  });
}

}  // namespace

bool is_text_type(std::string_view type) {
  // Not every text/* type is text: GTK 3 offers a picture as "text/ico" too.
  static constexpr std::string_view kText[] = {"text/plain", "text/html",     "text/uri-list",
                                               "text/rtf",   "text/richtext", "utf8_string",
                                               "string",     "text",          "compound_text"};
  const std::string name = lower(essence(type));
  return std::find(std::begin(kText), std::end(kText), name) != std::end(kText);
}

std::optional<std::string> choose_image_type(const std::vector<std::string>& offered, Html html) {
  if (offers_text(offered, html)) return std::nullopt;
  // Preference is the outer loop, so "image/gif" offered before "image/png" still gives
  // "image/png".
  for (const std::string_view wanted : kImageTypes) {
    for (const auto& type : offered) {
      // The clipboard is read by the name it offers.
      if (lower(essence(type)) == wanted) return type;
    }
  }
  return std::nullopt;
}

bool takes_saved_image(const std::vector<std::string>& offered) {
  return !offers_text(offered, Html::kText) && !choose_image_type(offered);
}

std::string image_file_name(std::string_view type) {
  const std::string name = lower(essence(type));
  if (name == "image/jpeg") return "image.jpg";
  if (name == "image/gif") return "image.gif";
  if (name == "image/webp") return "image.webp";
  return "image.png";
}

std::string image_file_type(std::string_view type) {
  return lower(essence(type));
}

bool image_size_allowed(std::size_t size) {
  return size <= limits::kMaxPastedImage;
}

}  // namespace kv::clipboard

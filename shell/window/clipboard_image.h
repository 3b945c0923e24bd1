// What a paste takes from a clipboard that holds a picture: which of the
// offered types is read, the name of the file the page gets, and how large a
// picture may be.
//
// The engine pastes text itself; a picture alone reaches the page as one
// file, as browsers hand it over. A clipboard that offers text in any form is
// left to the engine, so that copying from an application that offers both
// pastes the text, as it does everywhere else; HTML that is only a picture
// is no text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::clipboard {

// The picture types read from a clipboard, in order of preference: the
// lossless one first, then those a page can show as they are.
inline constexpr std::string_view kImageTypes[] = {"image/png", "image/jpeg", "image/gif",
                                                   "image/webp"};

// A clipboard's content that only the toolkit can turn into bytes (a picture
// held by this process) is saved as PNG.
inline constexpr std::string_view kSavedImageType = "image/png";

// Whether a clipboard type is text the engine pastes: plain text (any
// charset), HTML, addresses and rich text, and the X11 names of text
// (UTF8_STRING, STRING, TEXT, COMPOUND_TEXT).
bool is_text_type(std::string_view type);

// What the clipboard's HTML holds, as the page's paste event shows it. A
// browser's copied picture comes with HTML that is only that picture (an
// `img` and no text): such a paste is the picture's, as browsers take it.
enum class Html { kText, kPictureOnly };

// The picture type to read from a clipboard that offers `offered` (MIME
// types and X11 target names, any case), or none when it offers text or no
// picture of a known type. With Html::kPictureOnly its HTML is not text.
std::optional<std::string> choose_image_type(const std::vector<std::string>& offered,
                                             Html html = Html::kText);

// Whether a clipboard that offers `offered` and, besides, a picture only the
// toolkit can convert is a picture to save as PNG: only when it offers no
// text and no picture type of its own.
bool takes_saved_image(const std::vector<std::string>& offered);

// The file name the page gets for a picture of `type`: "image.png",
// "image.jpg", "image.gif", "image.webp".
std::string image_file_name(std::string_view type);

// The type the page's file has for a picture read as `type`: the bare,
// lower-case MIME type ("image/png").
std::string image_file_type(std::string_view type);

// Whether a picture of `size` bytes may be pasted (limits::kMaxPastedImage).
bool image_size_allowed(std::size_t size);

}  // namespace kv::clipboard

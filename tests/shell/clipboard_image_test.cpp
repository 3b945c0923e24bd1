/*
 * Runs tables of offered clipboard type names through the functions that decide how a picture is
 * pasted. One offer list goes both to the choice of a type to read and to the question whether a
 * picture should be saved instead, so the two answers are checked against each other. HTML beside
 * a picture is tested with and without the caller's word that it holds nothing but that picture.
 * The remaining tests cover the file name derived from a type and the size limit.
 */
#include "shell/window/clipboard_image.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "shell/limits.h"

namespace kv::clipboard {
namespace {

// One offer list with the expected answer of both functions. Both can be negative at once: with
// text offered, no type is read and nothing is saved.
struct Choice {
  const char* name;
  std::vector<std::string> offered;
  std::optional<std::string> read;  // the type read, or none: the engine pastes
  bool saved;                       // a picture only the toolkit holds is saved as PNG
};

TEST(ClipboardImage, ChoosesThePictureToReadOnlyWhenNoTextIsOffered) {
  // The rank is PNG, JPEG, GIF, WebP, whatever the order of the offer. The answer is the offered
  // string itself, so "IMAGE/PNG" and "image/png; x=1" come back unchanged. Names such as TARGETS
  // or text/ico do not count as text, and an empty offer still asks for a saved picture.
  const Choice cases[] = {
      {"a screenshot", {"image/png"}, "image/png", false},
      {"png preferred", {"image/gif", "image/webp", "image/jpeg", "image/png"}, "image/png", false},
      {"jpeg before gif and webp", {"image/webp", "image/gif", "image/jpeg"}, "image/jpeg", false},
      {"gif before webp", {"image/webp", "image/gif"}, "image/gif", false},
      {"webp alone", {"image/webp"}, "image/webp", false},
      {"read by the name offered", {"IMAGE/PNG"}, "IMAGE/PNG", false},
      {"parameters", {"image/png; x=1"}, "image/png; x=1", false},
      {"X11 targets beside it", {"TARGETS", "TIMESTAMP", "image/png"}, "image/png", false},
      {"other picture types only", {"image/bmp", "image/tiff"}, std::nullopt, true},
      {"text and a picture", {"image/png", "text/plain;charset=utf-8"}, std::nullopt, false},
      {"html and a picture", {"text/html", "image/png"}, std::nullopt, false},
      {"X11 text and a picture", {"image/png", "UTF8_STRING"}, std::nullopt, false},
      {"plain X11 text", {"STRING", "image/jpeg"}, std::nullopt, false},
      {"files", {"text/uri-list"}, std::nullopt, false},
      {"X11 TEXT", {"TEXT", "image/png"}, std::nullopt, false},
      {"a GTK 3 picture, icon types included",
       {"TARGETS", "image/png", "image/x-icon", "text/ico", "image/tiff"},
       "image/png",
       false},
      {"nothing", {}, std::nullopt, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(choose_image_type(c.offered), c.read) << c.name;
    EXPECT_EQ(takes_saved_image(c.offered), c.saved) << c.name;
  }
}

TEST(ClipboardImage, TakesThePictureBesideHtmlThatIsOnlyThatPicture) {
  // What Firefox offers for Copy Image.
  const std::vector<std::string> browser = {"TIMESTAMP",
                                            "TARGETS",
                                            "MULTIPLE",
                                            "SAVE_TARGETS",
                                            "text/html",
                                            "text/_moz_htmlinfo",
                                            "text/_moz_htmlcontext",
                                            "image/png",
                                            "image/jpeg",
                                            "image/bmp",
                                            "text/ico"};
  // With kPictureOnly, text/html and the text/_moz_ names no longer block the picture, but
  // UTF8_STRING or text/plain still do. HTML with no picture beside it gives no type.
  const std::pair<std::vector<std::string>, std::optional<std::string>> cases[] = {
      {browser, "image/png"},
      {{"text/html", "image/png"}, "image/png"},
      {{"TEXT/HTML; charset=utf-8", "image/jpeg"}, "image/jpeg"},
      // Other text is still the engine's to paste.
      {{"text/html", "UTF8_STRING", "image/png"}, std::nullopt},
      {{"text/html", "text/plain", "image/png"}, std::nullopt},
      {{"text/html"}, std::nullopt},
  };
  for (const auto& [offered, read] : cases) {
    EXPECT_EQ(choose_image_type(offered, Html::kPictureOnly), read) << offered.size();
  }
  // The same offer without the second argument gives nothing, so the default treats HTML as text.
  EXPECT_EQ(choose_image_type(browser), std::nullopt);
}

TEST(ClipboardImage, NamesTheFileAfterItsType) {
  // Case and parameters are ignored when the name is picked, and a type outside the four known
  // ones falls back to image.png.
  const std::pair<const char*, const char*> cases[] = {
      {"image/png", "image.png"},   {"image/jpeg", "image.jpg"},    {"image/gif", "image.gif"},
      {"image/webp", "image.webp"}, {"Image/JPEG", "image.jpg"},    {"image/png; x=1", "image.png"},
      {"image/bmp", "image.png"},   {"application/x", "image.png"},
  };
  for (const auto& [type, name] : cases) EXPECT_EQ(image_file_name(type), name) << type;
  EXPECT_EQ(image_file_type("Image/PNG; x=1"), "image/png");
}

TEST(ClipboardImage, RefusesPicturesPastTheLimit) {
  // 20 * 1024 * 1024 is 20,971,520 bytes. The limit itself is still allowed and one byte more is
  // refused.
  EXPECT_EQ(limits::kMaxPastedImage, std::size_t{20} * 1024 * 1024);
  EXPECT_TRUE(image_size_allowed(0));
  EXPECT_TRUE(image_size_allowed(limits::kMaxPastedImage));
  EXPECT_FALSE(image_size_allowed(limits::kMaxPastedImage + 1));
  EXPECT_FALSE(image_size_allowed(std::size_t{30} * 1024 * 1024));
}

}  // namespace
}  // namespace kv::clipboard

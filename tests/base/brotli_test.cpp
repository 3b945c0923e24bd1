#include "base/brotli.h"

#include <gtest/gtest.h>

#include <vector>

namespace kv {
namespace {

// Made with `brotli -q 11` from kText.
constexpr std::string_view kText =
    "Kestrovane brotli test: the quick brown fox jumps over the lazy dog. the quick brown fox "
    "jumps over the lazy dog.\n";
const std::vector<uint8_t> kTextStream = {
    0xa1, 0x88, 0x03, 0x00, 0x60, 0x9c, 0x1c, 0x6b, 0xb7, 0xe3, 0x36, 0x42, 0xa5, 0x97, 0xc2, 0x92,
    0xba, 0x2d, 0xd5, 0x85, 0x24, 0xdd, 0xd6, 0x2e, 0x5e, 0x11, 0x8e, 0x83, 0xff, 0x88, 0x0a, 0x1b,
    0x70, 0xe0, 0x90, 0x0d, 0xb2, 0x2f, 0x36, 0xc8, 0x00, 0x72, 0x3d, 0x5b, 0x5f, 0x99, 0xa8, 0x7a,
    0x6b, 0xa4, 0xf3, 0xc8, 0x56, 0x34, 0x67, 0xda, 0x42, 0x6a, 0x64, 0xdd, 0x90, 0x24, 0x97, 0x32,
    0x78, 0xf1, 0x73, 0xc0, 0xde, 0x26, 0xff, 0xa1, 0x73, 0x16, 0x23, 0x40, 0x00};

// `brotli` of an empty file: a complete stream that decodes to nothing.
const std::vector<uint8_t> kEmptyStream = {0xa1, 0x01};

// `brotli -q 11` of 300000 "x" and a newline: 16 bytes that decode to far
// more than one output step.
const std::vector<uint8_t> kLargeStream = {0x55, 0xe0, 0x93, 0x84, 0x5f, 0x4a, 0x01, 0xaf,
                                           0x14, 0x79, 0x2c, 0x10, 0x98, 0xb9, 0x48, 0x10};

TEST(BrotliDecompress, CompleteStreams) {
  auto text = brotli_decompress(kTextStream);
  ASSERT_TRUE(text.ok()) << text.error().message;
  EXPECT_EQ(*text, kText);

  auto empty = brotli_decompress(kEmptyStream);
  ASSERT_TRUE(empty.ok()) << empty.error().message;
  EXPECT_EQ(*empty, "");

  auto large = brotli_decompress(kLargeStream);
  ASSERT_TRUE(large.ok()) << large.error().message;
  EXPECT_EQ(*large, std::string(300000, 'x') + "\n");
}

TEST(BrotliDecompress, EmptyInputIsAnError) {
  EXPECT_FALSE(brotli_decompress({}).ok());
}

TEST(BrotliDecompress, EveryTruncationIsAnError) {
  for (const auto* stream : {&kTextStream, &kLargeStream, &kEmptyStream}) {
    for (size_t n = 0; n < stream->size(); ++n) {
      const auto out = brotli_decompress(std::span(*stream).first(n));
      EXPECT_FALSE(out.ok()) << "prefix of " << n << " of " << stream->size() << " bytes";
    }
  }
}

TEST(BrotliDecompress, CorruptStreamsAreErrors) {
  // Bytes whose inversion the `brotli` tool reports as corrupt input.
  for (size_t pos : {0u, 5u, 20u, 40u, 76u}) {
    std::vector<uint8_t> flipped = kTextStream;
    flipped[pos] ^= 0xFF;
    const auto out = brotli_decompress(flipped);
    EXPECT_FALSE(out.ok()) << "byte " << pos;
    if (!out.ok()) {
      EXPECT_NE(out.error().message.find("brotli"), std::string::npos);
    }
  }
  // Bytes after the end of a complete stream are not silently dropped.
  std::vector<uint8_t> trailing = kTextStream;
  trailing.push_back(0x00);
  EXPECT_FALSE(brotli_decompress(trailing).ok());
  const std::vector<uint8_t> garbage = {'h', 'e', 'l', 'l', 'o'};
  EXPECT_FALSE(brotli_decompress(garbage).ok());
}

}  // namespace
}  // namespace kv

/*
 * Compresses bytes into a zlib stream and computes the two checksums that go with PNG and zlib.
 * The compressor walks the input once, looks up earlier places with the same three-byte hash, and
 * emits either a literal or a length and distance pair. Both pass through the fixed Huffman code
 * into a bit writer, whose output is then wrapped in the zlib header and the Adler-32 trailer.
 */
#include "tools/icongen/deflate.h"

#include <algorithm>
#include <array>

namespace kv::icongen {

uint32_t crc32(std::span<const uint8_t> bytes, uint32_t crc) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  // Inverting on entry and again on return lets a caller pass an earlier result as crc and
  // continue it over the next bytes.
  crc = ~crc;
  for (uint8_t b : bytes) crc = table[(crc ^ b) & 0xff] ^ (crc >> 8);
  return ~crc;
}

uint32_t adler32(std::span<const uint8_t> bytes) {
  uint32_t a = 1, b = 0;
  for (uint8_t byte : bytes) {
    // Reducing at every step keeps both sums below 65521, so each fits its 16-bit half of the
    // result.
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  return (b << 16) | a;
}

namespace {

// Packs bits into bytes from the lowest bit up. The two public writers differ only in the order in
// which they feed a value's bits.
class BitWriter {
 public:
  // Fields other than Huffman codes go least significant bit first.
  void bits(uint32_t value, int count) {
    for (int i = 0; i < count; ++i) bit((value >> i) & 1);
  }
  // Huffman codes go most significant bit first.
  void code(uint32_t value, int length) {
    for (int i = length - 1; i >= 0; --i) bit((value >> i) & 1);
  }
  std::vector<uint8_t> finish() {
    // A partly filled last byte goes out with zeros in its unused high bits. The buffer is moved
    // away, so this is the last call on a writer.
    if (used_ > 0) out_.push_back(current_);
    return std::move(out_);
  }

 private:
  void bit(uint32_t b) {
    current_ |= static_cast<uint8_t>(b << used_);
    if (++used_ == 8) {
      out_.push_back(current_);
      current_ = 0;
      used_ = 0;
    }
  }
  std::vector<uint8_t> out_;
  uint8_t current_ = 0;
  int used_ = 0;
};

// The fixed literal/length code of RFC 1951 section 3.2.6.
void literal_length(BitWriter& w, uint32_t symbol) {
  if (symbol < 144) {
    // The literal 'A' (65) becomes 0x71 in 8 bits.
    w.code(0x30 + symbol, 8);
  } else if (symbol < 256) {
    w.code(0x190 + (symbol - 144), 9);
  } else if (symbol < 280) {
    // End of block (256) becomes seven zero bits, and length symbol 269 becomes 13.
    w.code(symbol - 256, 7);
  } else {
    w.code(0xc0 + (symbol - 280), 8);
  }
}

constexpr std::array<uint16_t, 29> kLengthBase{3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                               15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                               67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<uint8_t, 29> kLengthExtra{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                               2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<uint16_t, 30> kDistanceBase{
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<uint8_t, 30> kDistanceExtra{0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                 4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

template <size_t N>
size_t bucket(const std::array<uint16_t, N>& base, uint32_t value) {
  // Finds the last base not above value. The value must be at least base[0], or the index would
  // run below zero.
  size_t i = N - 1;
  while (base[i] > value) --i;
  return i;
}

// Length 20 falls in the bucket of base 19, index 12: symbol 269, then 1 in two extra bits.
// Distance 100 falls in the bucket of base 97, index 13: code 13, then 3 in five extra bits.
void match(BitWriter& w, uint32_t length, uint32_t distance) {
  const size_t l = bucket(kLengthBase, length);
  literal_length(w, static_cast<uint32_t>(257 + l));
  w.bits(length - kLengthBase[l], kLengthExtra[l]);
  const size_t d = bucket(kDistanceBase, distance);
  w.code(static_cast<uint32_t>(d), 5);
  w.bits(distance - kDistanceBase[d], kDistanceExtra[d]);
}

constexpr uint32_t kWindow = 32768;
constexpr uint32_t kMinMatch = 3;
constexpr uint32_t kMaxMatch = 258;
constexpr int kMaxChain = 128;
constexpr uint32_t kHashBits = 15;
constexpr uint32_t kNone = UINT32_MAX;

// Reads three bytes, so callers first check that kMinMatch bytes remain. The shift keeps the top
// 15 bits of the product, which index head.
uint32_t hash3(const uint8_t* p) {
  return ((p[0] << 16 | p[1] << 8 | p[2]) * 2654435761u) >> (32 - kHashBits);
}

}  // namespace

std::vector<uint8_t> zlib_compress(std::span<const uint8_t> bytes) {
  BitWriter w;
  w.bits(1, 1);  // final block
  w.bits(1, 2);  // fixed Huffman codes

  std::vector<uint32_t> head(1u << kHashBits, kNone);
  std::vector<uint32_t> previous(kWindow, kNone);
  const uint32_t size = static_cast<uint32_t>(bytes.size());
  auto insert = [&](uint32_t pos) {
    if (pos + kMinMatch > size) return;
    const uint32_t h = hash3(&bytes[pos]);
    // Links this position to the previous one with the same hash, so head leads to the newest and
    // previous to older ones.
    previous[pos % kWindow] = head[h];
    head[h] = pos;
  };

  uint32_t pos = 0;
  while (pos < size) {
    uint32_t best_length = 0, best_distance = 0;
    if (pos + kMinMatch <= size) {
      const uint32_t limit = std::min(kMaxMatch, size - pos);
      uint32_t candidate = head[hash3(&bytes[pos])];
      for (int chain = 0; chain < kMaxChain && candidate != kNone; ++chain) {
        if (pos - candidate > kWindow - 1) break;
        // The hash can collide, so the bytes themselves are compared. A match may run past pos
        // into its own output: ten equal bytes become one literal and a match of length 9 at
        // distance 1.
        uint32_t length = 0;
        while (length < limit && bytes[candidate + length] == bytes[pos + length]) ++length;
        // Candidates come newest first, so on a tie the shorter distance stays.
        if (length > best_length) {
          best_length = length;
          best_distance = pos - candidate;
          if (length == limit) break;
        }
        const uint32_t next = previous[candidate % kWindow];
        // Older slots may have been overwritten by newer positions.
        if (next == kNone || next >= candidate) break;
        candidate = next;
      }
    }
    if (best_length >= kMinMatch) {
      match(w, best_length, best_distance);
      // Positions inside the match are entered too, so later matches can start there. This comes
      // after the search, or pos would find itself at distance 0.
      for (uint32_t i = 0; i < best_length; ++i) insert(pos + i);
      pos += best_length;
    } else {
      literal_length(w, bytes[pos]);
      insert(pos);
      ++pos;
    }
  }
  literal_length(w, 256);  // end of block

  std::vector<uint8_t> out{0x78, 0x01};  // deflate, 32 KiB window, no dictionary
  std::vector<uint8_t> body = w.finish();
  out.insert(out.end(), body.begin(), body.end());
  // The trailer is taken over the uncompressed input and stored big-endian.
  const uint32_t adler = adler32(bytes);
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(adler >> shift));
  return out;
}

}  // namespace kv::icongen

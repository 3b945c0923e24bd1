/*
 * Builds PNG, ICO and ICNS files as byte vectors in memory. The small put functions append
 * integers in the byte order each format wants: big-endian for PNG and ICNS, little-endian for
 * ICO. The PNG encoder compresses its pixels and frames them in checksummed chunks, while the two
 * icon containers take finished PNG files and copy them in unchanged behind headers that give
 * their sizes.
 */
#include "tools/icongen/containers.h"

#include <string_view>

#include "tools/icongen/deflate.h"

namespace kv::icongen {
namespace {

void put_be32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void put_le16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void put_le32(std::vector<uint8_t>& out, uint32_t v) {
  put_le16(out, v & 0xffff);
  put_le16(out, v >> 16);
}

// The length field counts the data alone, but the checksum covers type and data, so start is taken
// after the length is written. An empty IEND chunk has length 0 and a checksum over its four type
// bytes.
void put_chunk(std::vector<uint8_t>& out, std::string_view type, std::span<const uint8_t> data) {
  put_be32(out, static_cast<uint32_t>(data.size()));
  const size_t start = out.size();
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  put_be32(out, crc32(std::span(out).subspan(start)));
}

}  // namespace

// The caller must pass at least size * size * 4 bytes, since each row is cut out with an unchecked
// subspan.
std::vector<uint8_t> encode_png(uint32_t size, std::span<const uint8_t> rgba) {
  std::vector<uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<uint8_t> header;
  put_be32(header, size);
  put_be32(header, size);
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, no interlace
  put_chunk(out, "IHDR", header);

  // Filter type 0 on every row: the deflate matches already catch the
  // repeated pixels and rows of a flat picture.
  const size_t stride = static_cast<size_t>(size) * 4;
  std::vector<uint8_t> raw;
  // Each row grows by its filter byte: a 16 pixel icon gives (64 + 1) * 16 = 1040 bytes.
  raw.reserve((stride + 1) * size);
  for (uint32_t y = 0; y < size; ++y) {
    raw.push_back(0);
    const auto row = rgba.subspan(y * stride, stride);
    raw.insert(raw.end(), row.begin(), row.end());
  }
  put_chunk(out, "IDAT", zlib_compress(raw));
  put_chunk(out, "IEND", {});
  return out;
}

std::vector<uint8_t> encode_ico(std::span<const IcoImage> images) {
  std::vector<uint8_t> out;
  put_le16(out, 0);  // reserved
  put_le16(out, 1);  // icon
  put_le16(out, static_cast<uint32_t>(images.size()));
  // Image data starts after the 6-byte header and one 16-byte entry per image, at 118 for seven
  // images. The second loop must append the images in this same order, or the offsets point at the
  // wrong ones.
  uint32_t offset = 6 + 16 * static_cast<uint32_t>(images.size());
  for (const IcoImage& image : images) {
    const uint8_t side = image.size >= 256 ? 0 : static_cast<uint8_t>(image.size);  // 0 is 256
    out.insert(out.end(), {side, side, 0, 0});  // no palette, reserved
    put_le16(out, 1);                           // colour planes
    put_le16(out, 32);                          // bits per pixel
    put_le32(out, static_cast<uint32_t>(image.png.size()));
    put_le32(out, offset);
    offset += static_cast<uint32_t>(image.png.size());
  }
  for (const IcoImage& image : images) out.insert(out.end(), image.png.begin(), image.png.end());
  return out;
}

std::vector<uint8_t> encode_icns(std::span<const IcnsEntry> entries) {
  std::vector<uint8_t> body;
  for (const IcnsEntry& entry : entries) {
    body.insert(body.end(), entry.type, entry.type + 4);
    // Lengths include the 8 bytes of type and length: a 100-byte PNG gives an entry of 108 and,
    // alone, a file of 116.
    put_be32(body, static_cast<uint32_t>(entry.png.size() + 8));
    body.insert(body.end(), entry.png.begin(), entry.png.end());
  }
  std::vector<uint8_t> out{'i', 'c', 'n', 's'};
  put_be32(out, static_cast<uint32_t>(body.size() + 8));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

}  // namespace kv::icongen

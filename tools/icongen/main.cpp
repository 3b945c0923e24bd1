// Build-time generator of the application icon in every form the build
// needs, all drawn from the one description in picture.cpp:
//
//   icongen [--png SIZE FILE]... [--ico FILE] [--icns FILE] [--source SIZE FILE]
//
// --source writes the RGBA pixels as a C++ definition of
// kv::generated::default_window_icon_rgba, so the program carries the
// window icon as static data and reads no image at run time.
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tools/icongen/containers.h"
#include "tools/icongen/picture.h"

namespace {

using kv::icongen::draw_icon;
using kv::icongen::encode_png;

const std::vector<uint8_t>& pixels(uint32_t size) {
  static std::map<uint32_t, std::vector<uint8_t>> cache;
  auto it = cache.find(size);
  if (it == cache.end()) it = cache.emplace(size, draw_icon(size)).first;
  return it->second;
}

std::vector<uint8_t> png(uint32_t size) {
  return encode_png(size, pixels(size));
}

// Written beside the target and renamed, so an interrupted build never
// leaves a truncated file that looks up to date.
bool write_file(const std::string& path, std::string_view bytes) {
  const std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) return false;
  }
  std::error_code error;
  std::filesystem::rename(temporary, path, error);
  return !error;
}

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  return write_file(path,
                    std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string source(uint32_t size) {
  const std::vector<uint8_t>& rgba = pixels(size);
  std::string out =
      "// Generated at build time by icongen; do not edit.\n"
      "#include <cstdint>\n\n"
      "namespace kv::generated {\n"
      "extern const uint32_t default_window_icon_size = " +
      std::to_string(size) +
      ";\n"
      "extern const uint8_t default_window_icon_rgba[" +
      std::to_string(rgba.size()) + "] = {";
  for (size_t i = 0; i < rgba.size(); ++i) {
    out += (i % 16 == 0) ? "\n   " : "";
    // Appended piece by piece: `" " + std::string&&` makes GCC 12 at -O3
    // report a bogus overlapping memcpy (GCC bug 105329, -Wrestrict).
    out += ' ';
    out += std::to_string(rgba[i]);
    out += ',';
  }
  out += "\n};\n}  // namespace kv::generated\n";
  return out;
}

std::vector<uint8_t> ico() {
  std::vector<kv::icongen::IcoImage> images;
  for (uint32_t size : {16u, 24u, 32u, 48u, 64u, 128u, 256u}) images.push_back({size, png(size)});
  return kv::icongen::encode_ico(images);
}

std::vector<uint8_t> icns() {
  // Standard and Retina entries from 16 to 512 points.
  const std::pair<const char*, uint32_t> types[] = {
      {"icp4", 16},  {"icp5", 32},  {"ic11", 32},  {"icp6", 64},  {"ic12", 64},  {"ic07", 128},
      {"ic08", 256}, {"ic13", 256}, {"ic09", 512}, {"ic14", 512}, {"ic10", 1024}};
  std::vector<kv::icongen::IcnsEntry> entries;
  for (const auto& [type, size] : types) {
    kv::icongen::IcnsEntry entry{{type[0], type[1], type[2], type[3]}, png(size)};
    entries.push_back(std::move(entry));
  }
  return kv::icongen::encode_icns(entries);
}

bool parse_size(std::string_view text, uint32_t& size) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), size);
  return error == std::errc() && end == text.data() + text.size() && size >= 16 && size <= 1024;
}

int usage(const char* message) {
  std::fprintf(stderr,
               "icongen: %s\nusage: icongen [--png SIZE FILE]... [--ico FILE] [--icns FILE] "
               "[--source SIZE FILE]\n(SIZE from 16 to 1024)\n",
               message);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.empty()) return usage("nothing to write");
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view option = args[i];
    const bool sized = option == "--png" || option == "--source";
    const size_t operands = sized ? 2 : 1;
    if (!sized && option != "--ico" && option != "--icns") return usage("unknown option");
    if (i + operands >= args.size()) return usage("missing operand");
    uint32_t size = 0;
    if (sized && !parse_size(args[i + 1], size)) return usage("bad size");
    const std::string path(args[i + operands]);
    bool written = false;
    if (option == "--png") {
      written = write_file(path, png(size));
    } else if (option == "--source") {
      written = write_file(path, std::string_view(source(size)));
    } else if (option == "--ico") {
      written = write_file(path, ico());
    } else {
      written = write_file(path, icns());
    }
    if (!written) {
      std::fprintf(stderr, "icongen: cannot write %s\n", path.c_str());
      return 1;
    }
    i += operands;
  }
  return 0;
}

// Command-line options of the stand-in service.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "base/result.h"

namespace kv::standin {

// The port that development builds of the program expect the service on.
inline constexpr std::uint16_t kDefaultPort = 47613;

struct Options {
  std::uint16_t port = kDefaultPort;  // 0: let the system pick one
  std::filesystem::path pages_dir;    // empty: /test/ serves nothing
  bool help = false;
};

// args excludes the program name.
Result<Options> parse_options(std::span<char* const> args);

inline constexpr const char* kUsage =
    "usage: kestrovane-standin [--port N] [--pages DIR]\n"
    "  --port N     listen on 127.0.0.1:N (default 47613; 0 picks a free port)\n"
    "  --pages DIR  serve DIR/<name> at /test/<name>\n";

}  // namespace kv::standin

/*
 * Turns command-line arguments into Options from left to right, stopping at the first error. Both
 * --port=80 and --port 80 are reduced to a name and a value before the option is applied, and a
 * repeated option overrides the earlier one.
 */
#include "tools/standin/options.h"

#include <charconv>
#include <string>
#include <string_view>

namespace kv::standin {

namespace {

Result<std::uint16_t> parse_port(std::string_view text) {
  unsigned value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // Checking ptr against end rejects trailing text such as 80x.
  if (text.empty() || ec != std::errc{} || ptr != end || value > 65535) {
    return make_error("--port needs a number from 0 to 65535, not '" + std::string(text) + "'");
  }
  return static_cast<std::uint16_t>(value);
}

}  // namespace

Result<Options> parse_options(std::span<char* const> args) {
  Options options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    std::string_view value;
    bool has_inline_value = false;
    if (auto eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
      // Only the first '=' splits, so --pages=a=b names the directory a=b.
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      has_inline_value = true;
    }
    if (arg == "--help" || arg == "-h") {
      // Parsing goes on, so a bad argument after --help is still an error.
      options.help = true;
      continue;
    }
    if (arg != "--port" && arg != "--pages") {
      return make_error("unknown argument '" + std::string(arg) + "'");
    }
    if (!has_inline_value) {
      if (i + 1 >= args.size()) return make_error(std::string(arg) + " needs a value");
      // Advancing i keeps the value from being read as an option.
      value = args[++i];
    }
    if (arg == "--port") {
      auto port = parse_port(value);
      if (!port) return port.error();
      options.port = *port;
    } else {
      if (value.empty()) return make_error("--pages needs a directory");
      options.pages_dir = std::filesystem::path(value);
    }
  }
  return options;
}

}  // namespace kv::standin

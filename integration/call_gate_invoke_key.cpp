#include "integration/call_gate_invoke_key.h"

#include <cstddef>
#include <cstdio>

namespace kv {

namespace {

// Page-supplied text is untrusted: cap its length and escape anything that
// could break the line or the terminal.
constexpr std::size_t kMaxShownCommand = 200;

void append_escaped(std::string& out, std::string_view text) {
  for (const unsigned char c : text.substr(0, kMaxShownCommand)) {
    if (c == '\\' || c == '"') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c < 0x20 || c == 0x7f) {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      out.append(escaped);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  if (text.size() > kMaxShownCommand) out.append("...");
}

}  // namespace

bool invoke_key_matches(std::string_view expected, std::string_view given) {
  if (expected.size() != given.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    diff |= static_cast<unsigned char>(expected[i] ^ given[i]);
  }
  // A volatile read keeps the compiler from turning the loop into an early
  // exit.
  volatile unsigned char result = diff;
  return result == 0;
}

std::string invoke_key_mismatch_line(std::string_view command) {
  std::string line = "invalid invoke key for command \"";
  append_escaped(line, command);
  line.append("\"");
  return line;
}

}  // namespace kv

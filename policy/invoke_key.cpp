/*
 * Draws a random text key once per process, compares two keys byte by byte, and words the report
 * of a mismatch. The key is made when it is first asked for, and failure to make it ends the
 * process. The report is built from the command alone.
 */
#include "policy/invoke_key.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "base/panic.h"
#include "base/z85.h"

namespace kv {

namespace {

// Page-supplied text is untrusted: cap its length and escape anything that
// could break the line or the terminal.
constexpr std::size_t kMaxShownCommand = 200;

// The cap counts input bytes, so escaping can still lengthen the output: 200 control bytes become
// 800 characters plus the dots.
void append_escaped(std::string& out, std::string_view text) {
  for (const unsigned char c : text.substr(0, kMaxShownCommand)) {
    if (c == '\\' || c == '"') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c < 0x20 || c == 0x7f) {
      // Room for a backslash, an x, two hex digits and the terminating null.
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

std::string generate_invoke_key() {
  std::array<uint8_t, 16> bytes{};
  size_t filled = 0;
  // getrandom may return fewer bytes than asked or be interrupted by a signal, so the loop carries
  // on from `filled`.
  while (filled < bytes.size()) {
    const ssize_t n = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      panic(std::string("could not read the system's entropy source for the invoke key: ") +
            std::strerror(errno));
    }
    filled += static_cast<size_t>(n);
  }
  auto key = z85_encode(bytes);
  if (!key) panic("could not encode the invoke key: " + key.error().message);
  return std::move(key).value();
}

const std::string& process_invoke_key() {
  // A function-local static is initialised once, even when several threads make the first call
  // together.
  static const std::string key = generate_invoke_key();
  return key;
}

}  // namespace kv

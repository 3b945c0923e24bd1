/*
 * Fills 16 bytes from getrandom, encodes them as text and keeps the first result for the life of
 * the process; a failure at either step panics.
 */
#include "shell/invoke_key.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "base/panic.h"
#include "base/z85.h"

namespace kv {

std::string generate_invoke_key() {
  std::array<uint8_t, 16> bytes{};
  size_t filled = 0;
  while (filled < bytes.size()) {
    // A call may be interrupted or return fewer bytes than asked, so each one resumes at the first
    // unfilled byte.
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
  static const std::string key = generate_invoke_key();
  return key;
}

}  // namespace kv

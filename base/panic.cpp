#include "base/panic.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace kv {

void panic(std::string_view message) {
  std::string line(message);
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  // _Exit: no atexit handlers or static destructors, which may run on other
  // threads' objects while they still work.
  std::_Exit(kPanicExitStatus);
}

}  // namespace kv

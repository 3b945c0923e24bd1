// Unrecoverable failures: the message goes to standard error and the process
// ends with status 101, the status that every start-up failure reports.
#pragma once

#include <string_view>

namespace kv {

inline constexpr int kPanicExitStatus = 101;

[[noreturn]] void panic(std::string_view message);

}  // namespace kv

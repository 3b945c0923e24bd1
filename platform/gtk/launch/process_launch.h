// Opening an address or path with the desktop's default handler, or with a
// named program, as a child process that never goes through a shell.
#pragma once

#include <optional>
#include <string_view>

#include "base/result.h"

namespace kv {

// The program that the desktop provides for opening an address with the
// user's preferred application.
inline constexpr const char* kDefaultOpenerCommand = "xdg-open";

// The program name that pages use for "the browser"; it opens as if no
// program were named.
inline constexpr std::string_view kInAppBrowser = "inAppBrowser";

// With no program: starts `xdg-open ADDRESS` detached from this process
// (its own session, standard streams on the null device) and succeeds as
// soon as it has been started; the error is the system's message when it
// cannot be. At most limits::kMaxConcurrentOpeners of these run at once;
// an address beyond them is queued, succeeds at once and starts as an
// earlier one ends. With a program: runs `PROGRAM ADDRESS`, waits for it, and
// treats a non-zero exit status as an error. Does not check any scope.
Result<void> open_with_default_handler(std::string_view address,
                                       std::optional<std::string_view> program);

}  // namespace kv

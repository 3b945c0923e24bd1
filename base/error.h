// An error as a value: what kind of failure it is and what went wrong.
#pragma once

#include <string>
#include <utility>

namespace kv {

enum class ErrorKind {
  kOther,                 // any failure that no caller tells apart
  kCreateEventLoop,       // the windowing run time could not start
  kMenu,                  // the menu bar could not be installed
  kPluginInitialization,  // a plugin refused its settings; `source` names it
};

// Aggregate, message first, so that `Error{"…"}` and `make_error("…")` stay
// the short forms for the many errors of kind kOther.
struct Error {
  std::string message;
  ErrorKind kind = ErrorKind::kOther;
  std::string source = {};  // who failed, where the kind needs it (a plugin's name)
};

inline Error make_error(std::string message) {
  return Error{std::move(message)};
}

inline Error make_error(ErrorKind kind, std::string message, std::string source = {}) {
  return Error{std::move(message), kind, std::move(source)};
}

// The form a start-up failure prints: the message alone for kOther, else the
// kind wrapped around it, e.g. `Runtime(CreateEventLoop("no display"))` or
// `PluginInitialization("deep-link", "broken")`.
std::string debug_form(const Error& error);

}  // namespace kv

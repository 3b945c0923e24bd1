/*
 * Turns an error into its start-up text, choosing the wrapper by kind.
 */
#include "base/error.h"

namespace kv {
namespace {

std::string quoted(const std::string& text) {
  return "\"" + text + "\"";
}

}  // namespace

std::string debug_form(const Error& error) {
  switch (error.kind) {
    case ErrorKind::kOther:
      return error.message;
    case ErrorKind::kCreateEventLoop:
      return "Runtime(CreateEventLoop(" + quoted(error.message) + "))";
    case ErrorKind::kMenu:
      return "Runtime(Menu(" + quoted(error.message) + "))";
    case ErrorKind::kPluginInitialization:
      return "PluginInitialization(" + quoted(error.source) + ", " + quoted(error.message) + ")";
  }
  // The switch has no default, so a compiler can warn about an unhandled kind; this line covers
  // values outside the enumerators.
  return error.message;
}

}  // namespace kv

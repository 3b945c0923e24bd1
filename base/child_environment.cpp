/*
 * Keeps one process-wide record of the values that the program's own settings replaced. Setting a
 * variable fills the record, and building the children's environment merges it with environ under
 * the same mutex.
 */
#include "base/child_environment.h"

#include <unistd.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>

namespace kv {
namespace {

struct Saved {
  std::mutex mutex;
  // name → the user's value (nullopt: the user had none)
  std::map<std::string, std::optional<std::string>, std::less<>> originals;
};

Saved& saved() {
  static Saved s;
  return s;
}

}  // namespace

void set_for_this_process(const std::string& name, const std::string& value) {
  Saved& s = saved();
  std::lock_guard lock(s.mutex);
  // Only the first call for a name records. If the user has A=1 and the program sets 2, then 3,
  // the record still says 1.
  if (!s.originals.contains(name)) {
    const char* before = std::getenv(name.c_str());
    s.originals.emplace(name, before ? std::optional<std::string>(before) : std::nullopt);
  }
  setenv(name.c_str(), value.c_str(), 1);
}

std::vector<std::string> environment_for_children() {
  Saved& s = saved();
  std::lock_guard lock(s.mutex);
  std::vector<std::string> entries;
  for (char** entry = environ; entry && *entry; ++entry) {
    const std::string_view text(*entry);
    const size_t eq = text.find('=');
    // Skipped here and restored from the record below, so an overridden name is not listed twice.
    if (eq != std::string_view::npos && s.originals.contains(text.substr(0, eq))) continue;
    entries.emplace_back(text);
  }
  for (const auto& [name, original] : s.originals) {
    if (original) entries.push_back(name + "=" + *original);
  }
  return entries;
}

// The pointers borrow the strings' buffers: `entries` must stay alive and unchanged until exec.
std::vector<char*> exec_environment(std::vector<std::string>& entries) {
  std::vector<char*> pointers;
  pointers.reserve(entries.size() + 1);
  for (auto& entry : entries) pointers.push_back(entry.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace kv

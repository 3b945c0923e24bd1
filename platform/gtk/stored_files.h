// The program's per-user folders and the small files it keeps in them: one
// place that names the folders, reads a file without trusting what lies at
// its path, and replaces a file whole.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace kv::gtk {

// $XDG_DATA_HOME/<identifier> and $XDG_CACHE_HOME/<identifier>.
struct AppFolders {
  std::string data;
  std::string cache;
};
AppFolders app_folders(const std::string& identifier);

// `folder`/`name`.
std::string file_in(const std::string& folder, const char* name);

// The file's text when it is a regular file of at most `limit` bytes;
// nothing otherwise. A FIFO or a device put in its place cannot hold the
// caller up.
std::optional<std::string> read_small_file(const std::string& path, std::size_t limit);

// Writes `text` to a new file beside `path` that then replaces it, flushed
// to disk, readable by the user alone (its folder is made if missing,
// likewise private), so that a crash or a full disk leaves the old text or
// the new one, never half a file. Blocks on the disk: call it off the main
// thread (replace_file_in_thread).
Result<void> replace_file(const std::string& path, std::string_view text);

// replace_file on a worker thread; `done` runs on the main thread with its
// result. Callers that replace one path more than once wait for each
// result before the next, so that the last answer is the one kept.
void replace_file_in_thread(std::string path, std::string text,
                            std::function<void(Result<void>)> done);

}  // namespace kv::gtk

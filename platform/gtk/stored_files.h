// The program's per-user folders and the small files it keeps in them: one
// place that names the folders, reads a file without trusting what lies at
// its path, and replaces a file whole.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/gtk/alive.h"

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

// A file written again each time what it keeps changes, one write at a
// time: each on a worker thread (replace_file), the newest text given next
// once the last is on disk, and texts given meanwhile dropped for the
// newest, so that the file ends with the last text given. Main thread only.
class QueuedFile {
 public:
  // `written` runs on the main thread after each write, with its result.
  explicit QueuedFile(std::string path, std::function<void(const Result<void>&)> written = nullptr);
  QueuedFile(const QueuedFile&) = delete;
  QueuedFile& operator=(const QueuedFile&) = delete;

  const std::string& path() const { return path_; }

  // Queues `text`; `kept` hears whether the write that carried it (the
  // text's own, or that of a newer text that replaced it in the queue)
  // reached the disk. It runs after `written`.
  void write(std::string text, std::function<void(bool kept)> kept = nullptr);

  // Leaves the text that waits, if any, unwritten (not the write under
  // way); its `kept` callbacks hear false.
  void drop_queued();

 private:
  void write_next();

  std::string path_;
  std::function<void(const Result<void>&)> written_;
  bool writing_ = false;
  std::optional<std::string> queued_;
  std::vector<std::function<void(bool)>> queued_waiters_;
  // Replies of the writer thread that arrive after this is gone.
  AliveGuard<QueuedFile> alive_{this};
};

}  // namespace kv::gtk

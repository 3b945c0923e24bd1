/*
 * Reads small files under a size limit and replaces files whole, with the blocking write handed to
 * a GTask worker thread. QueuedFile builds on that: write() parks the text and calls write_next()
 * unless a write is running, write_next() hands the text to the worker, and the completion on the
 * main thread reports the result and calls write_next() again for whatever was queued meanwhile.
 */
#include "platform/gtk/stored_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include <gio/gio.h>

#include <utility>

#include "platform/gtk/gobject_ptr.h"

namespace kv::gtk {
namespace {

// One write's input and outcome, owned by the task as its data. The worker fills `result` before
// the task returns and the main thread reads it after, so no lock is needed.
struct Replacement {
  std::string path;
  std::string text;
  std::function<void(Result<void>)> done;
  Result<void> result = success();
};

void replace_on_worker(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* job = static_cast<Replacement*>(data);
  job->result = replace_file(job->path, job->text);
  // TRUE says just that the worker has finished; a failed write travels in job->result.
  g_task_return_boolean(task, TRUE);
}

void on_replaced(GObject*, GAsyncResult* result, gpointer) {
  auto* job = static_cast<Replacement*>(g_task_get_task_data(G_TASK(result)));
  if (job->done) job->done(std::move(job->result));
}

// replace_file on a worker thread; `done` runs on the main thread with its
// result.
void replace_file_in_thread(std::string path, std::string text,
                            std::function<void(Result<void>)> done) {
  // The task's callback runs in the main context, where it was made.
  const auto task = GObjectPtr<GTask>::adopt(g_task_new(nullptr, nullptr, on_replaced, nullptr));
  g_task_set_task_data(task.get(),
                       new Replacement{std::move(path), std::move(text), std::move(done)},
                       [](gpointer data) { delete static_cast<Replacement*>(data); });
  g_task_run_in_thread(task.get(), replace_on_worker);
}

}  // namespace

AppFolders app_folders(const std::string& identifier) {
  return {file_in(g_get_user_data_dir(), identifier.c_str()),
          file_in(g_get_user_cache_dir(), identifier.c_str())};
}

std::string file_in(const std::string& folder, const char* name) {
  return GCharPtr::adopt(g_build_filename(folder.c_str(), name, nullptr)).get();
}

std::optional<std::string> read_small_file(const std::string& path, std::size_t limit) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> text;
  struct stat st = {};
  // Checked on the open descriptor, not on the path, so the file judged is the file read even if
  // the path is replaced in between.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
      static_cast<std::size_t>(st.st_size) <= limit) {
    // One byte of room past the limit reveals growth: with a limit of 10, a file that has grown to
    // 12 bytes fills all 11, and 11 > 10 refuses it. A file of 4 bytes ends the loop at 4 and is
    // trimmed to that.
    std::string read(limit + 1, '\0');
    std::size_t used = 0;
    while (used < read.size()) {
      const ssize_t n = ::read(fd, read.data() + used, read.size() - used);
      if (n <= 0) break;
      used += static_cast<std::size_t>(n);
    }
    // A file that grew past the limit while it was read is not taken.
    if (used <= limit) {
      read.resize(used);
      text = std::move(read);
    }
  }
  ::close(fd);
  return text;
}

Result<void> replace_file(const std::string& path, std::string_view text) {
  const auto folder = GCharPtr::adopt(g_path_get_dirname(path.c_str()));
  // An existing folder counts as success and keeps its mode; 0700 is for the folders made here.
  if (g_mkdir_with_parents(folder.get(), 0700) != 0) {
    return make_error(std::string(folder.get()) + ": " + g_strerror(errno));
  }
  GErrorPtr error;
  if (!g_file_set_contents_full(path.c_str(), text.data(), static_cast<gssize>(text.size()),
                                static_cast<GFileSetContentsFlags>(G_FILE_SET_CONTENTS_CONSISTENT |
                                                                   G_FILE_SET_CONTENTS_DURABLE),
                                0600, error.out())) {
    return make_error(error ? error->message : path + ": not written");
  }
  return success();
}

QueuedFile::QueuedFile(std::string path, std::function<void(const Result<void>&)> written)
    : path_(std::move(path)), written_(std::move(written)) {}

void QueuedFile::write(std::string text, std::function<void(bool kept)> kept) {
  // The text is replaced but the waiters add up: if B and then C arrive while A is being written,
  // B is never written and the callbacks of both hear the result of C.
  queued_ = std::move(text);
  if (kept) queued_waiters_.push_back(std::move(kept));
  if (!writing_) write_next();
}

void QueuedFile::drop_queued() {
  queued_.reset();
  // Moved out first, so that a callback which queues a new text does not change the list being
  // walked.
  auto waiters = std::exchange(queued_waiters_, {});
  for (const auto& kept : waiters) kept(false);
}

void QueuedFile::write_next() {
  if (!queued_) return;
  writing_ = true;
  // Text and waiters leave the queue together, so a write() made from now on gathers its own
  // waiters.
  std::string text = std::exchange(queued_, std::nullopt).value();
  auto waiters = std::exchange(queued_waiters_, {});
  replace_file_in_thread(
      path_, std::move(text),
      [alive = alive_.handle(), waiters = std::move(waiters)](Result<void> done) {
        // If the QueuedFile has gone, the disk write has still run, but neither `written_` nor the
        // waiters are called.
        QueuedFile* self = alive.get();
        if (!self) return;
        self->writing_ = false;
        if (self->written_) self->written_(done);
        for (const auto& kept : waiters) kept(static_cast<bool>(done));
        // A waiter may have gone with its owner, and this file with it.
        if (alive.get()) self->write_next();
      });
}

}  // namespace kv::gtk

#include "platform/gtk/window/gdk_clipboard_reader.h"

#include <string>
#include <utility>
#include <vector>

#include "platform/gtk/gobject_ptr.h"
#include "shell/limits.h"
#include "shell/window/clipboard_image.h"

namespace kv::gtk {
namespace {

// The bytes are read in pieces of this size, so that a picture past the
// limit is never read whole.
constexpr gsize kReadPiece = 256 * 1024;

std::vector<std::string> offered_types(GdkContentFormats* formats) {
  std::vector<std::string> offered;
  gsize count = 0;
  const char* const* types = gdk_content_formats_get_mime_types(formats, &count);
  for (gsize i = 0; i < count; ++i) offered.emplace_back(types[i]);
  return offered;
}

}  // namespace

// One read, shared by the reader (which may cancel it) and the callback
// under way (which holds it until the toolkit answers, after a cancel too).
struct GdkClipboardReader::Job : std::enable_shared_from_this<Job> {
  Done done;  // cleared by a cancel: nobody hears of the read then
  GObjectPtr<GCancellable> cancellable = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
  GObjectPtr<GInputStream> stream;
  std::string type;
  std::vector<std::uint8_t> bytes;
  bool timed_out = false;
  SourceId silence;
  SourceId next_read;

  void finish(ClipboardOutcome outcome) {
    silence.stop();
    next_read.stop();
    if (stream) {
      // On Wayland closing the pipe is what stops the owner.
      g_input_stream_close_async(stream.get(), G_PRIORITY_DEFAULT, nullptr, nullptr, nullptr);
      stream.reset();
    }
    ClipboardValue value;
    value.outcome = outcome;
    value.type = type;
    if (outcome == ClipboardOutcome::kData) value.bytes = std::move(bytes);
    std::vector<std::uint8_t>().swap(bytes);
    if (auto callback = std::exchange(done, nullptr)) callback(std::move(value));
  }

  // An error after a cancel is the cancel's: a time-out, or nothing.
  void failed() { finish(timed_out ? ClipboardOutcome::kTimedOut : ClipboardOutcome::kNone); }

  void restart_silence() { silence.start_timeout(limits::kPasteSilence, &Job::on_silence, this); }

  static gboolean on_silence(gpointer data) {
    auto* self = static_cast<Job*>(data);
    self->silence.fired();
    self->timed_out = true;
    g_cancellable_cancel(self->cancellable.get());
    return G_SOURCE_REMOVE;
  }
};

namespace {

using JobRef = std::shared_ptr<GdkClipboardReader::Job>;

// A callback's hold on its job, through the C API's one pointer of data.
gpointer hold(JobRef job) {
  return new JobRef(std::move(job));
}
JobRef take(gpointer data) {
  std::unique_ptr<JobRef> held(static_cast<JobRef*>(data));
  return std::move(*held);
}

void on_piece(GObject* source, GAsyncResult* result, gpointer data);

// A read started from inside the previous read's callback is lost by GTK
// 4.8's X11 stream (TOOLKIT-NOTES.md): each next read starts from the main
// loop instead. The idle belongs to the job, which removes it as it goes.
gboolean start_next_read(gpointer data) {
  auto* job = static_cast<GdkClipboardReader::Job*>(data);
  job->next_read.fired();
  g_input_stream_read_bytes_async(job->stream.get(), kReadPiece, G_PRIORITY_DEFAULT,
                                  job->cancellable.get(), on_piece, hold(job->shared_from_this()));
  return G_SOURCE_REMOVE;
}

void read_next_piece(const JobRef& job) {
  job->next_read.start_idle(start_next_read, job.get());
}

void on_piece(GObject* source, GAsyncResult* result, gpointer data) {
  const JobRef job = take(data);
  GErrorPtr error;
  const auto piece = GBytesPtr::adopt(
      g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, error.out()));
  if (!piece) return job->failed();
  gsize size = 0;
  const auto* chars = static_cast<const guint8*>(g_bytes_get_data(piece.get(), &size));
  if (size == 0) {
    return job->finish(job->bytes.empty() ? ClipboardOutcome::kNone : ClipboardOutcome::kData);
  }
  if (!clipboard::image_size_allowed(job->bytes.size() + size)) {
    return job->finish(ClipboardOutcome::kTooLarge);
  }
  job->bytes.insert(job->bytes.end(), chars, chars + size);
  job->restart_silence();
  read_next_piece(job);
}

void on_stream(GObject* source, GAsyncResult* result, gpointer data) {
  const JobRef job = take(data);
  GErrorPtr error;
  const char* type = nullptr;
  auto stream = GObjectPtr<GInputStream>::adopt(
      gdk_clipboard_read_finish(GDK_CLIPBOARD(source), result, &type, error.out()));
  if (!stream) return job->failed();
  if (type) job->type = type;
  job->stream = std::move(stream);
  read_next_piece(job);
}

// A picture that only the toolkit holds (one this process put on the
// clipboard) is saved as PNG off the main thread.
void save_texture(GTask* task, gpointer texture, gpointer, GCancellable*) {
  GBytes* png = gdk_texture_save_to_png_bytes(GDK_TEXTURE(texture));
  g_task_return_pointer(task, png, reinterpret_cast<GDestroyNotify>(g_bytes_unref));
}

void on_saved(GObject*, GAsyncResult* result, gpointer data) {
  const JobRef job = take(data);
  const auto png =
      GBytesPtr::adopt(static_cast<GBytes*>(g_task_propagate_pointer(G_TASK(result), nullptr)));
  if (!png || g_cancellable_is_cancelled(job->cancellable.get())) return job->failed();
  gsize size = 0;
  const auto* chars = static_cast<const guint8*>(g_bytes_get_data(png.get(), &size));
  if (!clipboard::image_size_allowed(size)) return job->finish(ClipboardOutcome::kTooLarge);
  job->bytes.assign(chars, chars + size);
  job->finish(ClipboardOutcome::kData);
}

void on_texture(GObject* source, GAsyncResult* result, gpointer data) {
  const JobRef job = take(data);
  GErrorPtr error;
  auto texture = GObjectPtr<GdkTexture>::adopt(
      gdk_clipboard_read_texture_finish(GDK_CLIPBOARD(source), result, error.out()));
  if (!texture) return job->failed();
  GTask* task = g_task_new(nullptr, job->cancellable.get(), on_saved, hold(job));
  g_task_set_task_data(task, texture.release(), g_object_unref);
  g_task_run_in_thread(task, save_texture);
  g_object_unref(task);
}

gboolean answer_none(gpointer data) {
  take(data)->finish(ClipboardOutcome::kNone);
  return G_SOURCE_REMOVE;
}

}  // namespace

GdkClipboardReader::~GdkClipboardReader() {
  cancel();
}

void GdkClipboardReader::cancel() {
  if (!job_) return;
  job_->done = nullptr;
  job_->silence.stop();
  g_cancellable_cancel(job_->cancellable.get());
  job_.reset();
}

void GdkClipboardReader::read(GdkClipboard* clipboard, clipboard::Html html, Done done) {
  cancel();
  job_ = std::make_shared<Job>();
  job_->done = std::move(done);
  job_->restart_silence();

  GdkContentFormats* formats = gdk_clipboard_get_formats(clipboard);
  const auto offered = offered_types(formats);
  GCancellable* cancellable = job_->cancellable.get();
  if (const auto type = clipboard::choose_image_type(offered, html)) {
    job_->type = *type;
    const char* types[] = {type->c_str(), nullptr};
    gdk_clipboard_read_async(clipboard, types, G_PRIORITY_DEFAULT, cancellable, on_stream,
                             hold(job_));
  } else if (gdk_content_formats_contain_gtype(formats, GDK_TYPE_TEXTURE) &&
             clipboard::takes_saved_image(offered)) {
    job_->type = std::string(clipboard::kSavedImageType);
    gdk_clipboard_read_texture_async(clipboard, cancellable, on_texture, hold(job_));
  } else {
    g_idle_add(answer_none, hold(job_));
  }
}

}  // namespace kv::gtk

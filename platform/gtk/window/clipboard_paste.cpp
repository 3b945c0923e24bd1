#include "platform/gtk/window/clipboard_paste.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/gtk/signals.h"
#include "shell/limits.h"
#include "shell/window/clipboard_image.h"

namespace kv::gtk {
namespace {

using ReplyPtr = GLibPtr<WebKitScriptMessageReply, webkit_script_message_reply_unref>;
using UserScriptPtr = GLibPtr<WebKitUserScript, webkit_user_script_unref>;

constexpr const char* kPasteWorld = "kv-paste";
constexpr const char* kPasteHandler = "kvpaste";

// The bytes are read in pieces of this size, so that a picture past the
// limit is never read whole.
constexpr gsize kReadPiece = 256 * 1024;

// Runs first among the window's capture listeners (it is added at document
// start). A trusted paste event that carries neither types nor files is the
// engine's paste of a clipboard it could make nothing of: it is held back,
// and the picture, if the clipboard has one, is pasted in its place. Events
// that scripts dispatch are never trusted, so no page can start a read.
constexpr const char* kPasteScript = R"JS((() => {
  const handler = window.webkit.messageHandlers.kvpaste;
  addEventListener('paste', (event) => {
    if (!event.isTrusted) return;
    const data = event.clipboardData;
    if (!data || data.types.length !== 0 || data.files.length !== 0) return;
    const target = event.target;
    event.preventDefault();
    event.stopImmediatePropagation();
    handler.postMessage('paste').then((picture) => {
      if (!picture || !target.isConnected) return;
      const text = atob(picture.base64);
      const bytes = new Uint8Array(text.length);
      for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
      const transfer = new DataTransfer();
      transfer.items.add(new File([bytes], picture.name, { type: picture.type }));
      // Not cancelled, it inserts nothing: a browser leaves a pasted file
      // to the page.
      target.dispatchEvent(new ClipboardEvent('paste', {
        bubbles: true, cancelable: true, composed: true, clipboardData: transfer }));
    }, () => {});
  }, true);
})();)JS";

// One paste's read, from the clipboard's answer to the page's. Owned by the
// callback under way; everything it touches it holds a reference to, so
// that it may end after the window.
struct Read {
  ReplyPtr reply;
  GObjectPtr<JSCContext> context;
  GObjectPtr<GCancellable> cancellable;
  std::string type;  // as offered; empty for a picture saved as PNG
  GObjectPtr<GInputStream> stream;
  std::vector<guint8> bytes;
};

void answer_nothing(Read& read) {
  const auto none = GObjectPtr<JSCValue>::adopt(jsc_value_new_null(read.context.get()));
  webkit_script_message_reply_return_value(read.reply.get(), none.get());
}

void refuse_too_large(Read& read) {
  std::fprintf(stderr,
               "kestrovane: the picture on the clipboard is larger than %zu bytes; nothing was "
               "pasted\n",
               limits::kMaxPastedImage);
  answer_nothing(read);
}

// Hands the page the picture in `read.bytes`, of `type` as offered. A reply
// carries only JSON's kinds of value (an array buffer arrives as an empty
// object), so the bytes travel as base64.
void answer_picture(Read& read, const std::string& type) {
  JSCContext* context = read.context.get();
  const auto encoded = GCharPtr::adopt(g_base64_encode(read.bytes.data(), read.bytes.size()));
  read.bytes = {};
  const auto picture = GObjectPtr<JSCValue>::adopt(jsc_value_new_object(context, nullptr, nullptr));
  const auto bytes = GObjectPtr<JSCValue>::adopt(jsc_value_new_string(context, encoded.get()));
  const auto name = GObjectPtr<JSCValue>::adopt(
      jsc_value_new_string(context, clipboard::image_file_name(type).c_str()));
  const auto file_type = GObjectPtr<JSCValue>::adopt(
      jsc_value_new_string(context, clipboard::image_file_type(type).c_str()));
  if (!picture || !bytes || !name || !file_type) return answer_nothing(read);
  jsc_value_object_set_property(picture.get(), "base64", bytes.get());
  jsc_value_object_set_property(picture.get(), "name", name.get());
  jsc_value_object_set_property(picture.get(), "type", file_type.get());
  webkit_script_message_reply_return_value(read.reply.get(), picture.get());
}

void on_piece(GObject* source, GAsyncResult* result, gpointer data);

void read_next_piece(std::unique_ptr<Read> read) {
  GInputStream* stream = read->stream.get();
  GCancellable* cancellable = read->cancellable.get();
  g_input_stream_read_bytes_async(stream, kReadPiece, G_PRIORITY_DEFAULT, cancellable, on_piece,
                                  read.release());
}

void on_piece(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Read> read(static_cast<Read*>(data));
  GError* error = nullptr;
  const auto piece =
      GBytesPtr::adopt(g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error));
  const auto failure = GErrorPtr::adopt(error);
  if (!piece) return answer_nothing(*read);
  gsize size = 0;
  const auto* chars = static_cast<const guint8*>(g_bytes_get_data(piece.get(), &size));
  if (size == 0) {
    g_input_stream_close_async(read->stream.get(), G_PRIORITY_DEFAULT, nullptr, nullptr, nullptr);
    if (read->bytes.empty()) return answer_nothing(*read);
    return answer_picture(*read, read->type);
  }
  if (!clipboard::image_size_allowed(read->bytes.size() + size)) {
    // The rest stays unread: closing the stream ends the transfer.
    g_input_stream_close_async(read->stream.get(), G_PRIORITY_DEFAULT, nullptr, nullptr, nullptr);
    return refuse_too_large(*read);
  }
  read->bytes.insert(read->bytes.end(), chars, chars + size);
  read_next_piece(std::move(read));
}

void on_stream(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Read> read(static_cast<Read*>(data));
  GError* error = nullptr;
  const char* type = nullptr;
  auto stream = GObjectPtr<GInputStream>::adopt(
      gdk_clipboard_read_finish(GDK_CLIPBOARD(source), result, &type, &error));
  const auto failure = GErrorPtr::adopt(error);
  if (!stream) return answer_nothing(*read);
  if (type) read->type = type;
  read->stream = std::move(stream);
  read_next_piece(std::move(read));
}

// A picture that only the toolkit holds (one this process put on the
// clipboard) is saved as PNG off the main thread.
void save_texture(GTask* task, gpointer texture, gpointer, GCancellable*) {
  GBytes* png = gdk_texture_save_to_png_bytes(GDK_TEXTURE(texture));
  g_task_return_pointer(task, png, reinterpret_cast<GDestroyNotify>(g_bytes_unref));
}

void on_saved(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Read> read(static_cast<Read*>(data));
  const auto png =
      GBytesPtr::adopt(static_cast<GBytes*>(g_task_propagate_pointer(G_TASK(result), nullptr)));
  if (!png || g_cancellable_is_cancelled(read->cancellable.get())) return answer_nothing(*read);
  gsize size = 0;
  const auto* chars = static_cast<const guint8*>(g_bytes_get_data(png.get(), &size));
  if (!clipboard::image_size_allowed(size)) return refuse_too_large(*read);
  read->bytes.assign(chars, chars + size);
  answer_picture(*read, std::string(clipboard::kSavedImageType));
}

void on_texture(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Read> read(static_cast<Read*>(data));
  GError* error = nullptr;
  auto texture = GObjectPtr<GdkTexture>::adopt(
      gdk_clipboard_read_texture_finish(GDK_CLIPBOARD(source), result, &error));
  const auto failure = GErrorPtr::adopt(error);
  if (!texture) return answer_nothing(*read);
  GCancellable* cancellable = read->cancellable.get();
  GTask* task = g_task_new(nullptr, cancellable, on_saved, read.release());
  g_task_set_task_data(task, texture.release(), g_object_unref);
  g_task_run_in_thread(task, save_texture);
  g_object_unref(task);
}

std::vector<std::string> offered_types(GdkContentFormats* formats) {
  std::vector<std::string> offered;
  gsize count = 0;
  const char* const* types = gdk_content_formats_get_mime_types(formats, &count);
  for (gsize i = 0; i < count; ++i) offered.emplace_back(types[i]);
  return offered;
}

}  // namespace

ClipboardPaste::ClipboardPaste(WebKitWebView* view) : view_(view) {
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  // Every frame: the focus may be in a frame's field.
  const auto script = UserScriptPtr::adopt(webkit_user_script_new_for_world(
      kPasteScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kPasteWorld, nullptr, nullptr));
  webkit_user_content_manager_add_script(manager, script.get());
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kPasteHandler,
                                                                         kPasteWorld);
  message_ = connect(manager, signal::kScriptMessageWithReplyReceived, &ClipboardPaste::on_paste,
                     this, kPasteHandler);
}

ClipboardPaste::~ClipboardPaste() {
  if (reading_) g_cancellable_cancel(reading_.get());
}

gboolean ClipboardPaste::on_paste(WebKitUserContentManager*, JSCValue* message,
                                  WebKitScriptMessageReply* reply, gpointer data) {
  auto* self = static_cast<ClipboardPaste*>(data);
  if (self->reading_) g_cancellable_cancel(self->reading_.get());
  self->reading_ = GObjectPtr<GCancellable>::adopt(g_cancellable_new());

  auto read = std::make_unique<Read>();
  read->reply = ReplyPtr::adopt(webkit_script_message_reply_ref(reply));
  read->context = GObjectPtr<JSCContext>::retain(jsc_value_get_context(message));
  read->cancellable = self->reading_;

  GdkClipboard* clipboard = gtk_widget_get_clipboard(GTK_WIDGET(self->view_));
  GdkContentFormats* formats = gdk_clipboard_get_formats(clipboard);
  const auto offered = offered_types(formats);
  GCancellable* cancellable = read->cancellable.get();
  if (const auto type = clipboard::choose_image_type(offered)) {
    read->type = *type;
    const char* types[] = {type->c_str(), nullptr};
    gdk_clipboard_read_async(clipboard, types, G_PRIORITY_DEFAULT, cancellable, on_stream,
                             read.release());
  } else if (gdk_content_formats_contain_gtype(formats, GDK_TYPE_TEXTURE) &&
             clipboard::takes_saved_image(offered)) {
    gdk_clipboard_read_texture_async(clipboard, cancellable, on_texture, read.release());
  } else {
    answer_nothing(*read);
  }
  return TRUE;
}

}  // namespace kv::gtk

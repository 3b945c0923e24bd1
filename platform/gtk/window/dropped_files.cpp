#include "platform/gtk/window/dropped_files.h"

#include <cstdio>
#include <memory>
#include <string_view>
#include <utility>

#include "platform/gtk/signals.h"
#include "shell/limits.h"
#include "shell/window/dropped_item.h"

namespace kv::gtk {
namespace {

using ReplyPtr = GLibPtr<WebKitScriptMessageReply, webkit_script_message_reply_unref>;
using UserScriptPtr = GLibPtr<WebKitUserScript, webkit_user_script_unref>;
using FormatsPtr = GLibPtr<GdkContentFormats, gdk_content_formats_unref>;

constexpr const char* kDropWorld = "kv-drop";
constexpr const char* kDropHandler = "kvdrop";

// Added at document start, so its capture listener on the window runs
// before any of the page's. Its listeners for the end of dragover and drop
// are moved behind the page's on each drag's first dragenter, so they see
// what the page's listeners on the window decided too.
//
// A drag that the page's listeners left alone (not cancelled) over what is
// no field to type in would end in the engine's load of the dropped file or
// link: it is cancelled there with the drop effect "none", which takes it
// from the engine and tells the drag's source that nothing took it. A drop
// that the page accepted but did not cancel is cancelled likewise. A field
// (a text box, an editable element) takes dropped text from the engine, as
// in a browser; a disabled or read-only one takes nothing.
//
// A trusted drop that carries files (this side said so as the drag
// entered, or the engine lists the drop's addresses but hides them, as it
// does files' addresses) is held back, in the top frame, and this side is
// asked for the files. The page gets, at the same element, a drop event
// with the files and the drop's plain text; the HTML and address list the
// engine makes of files' addresses are left out, as a browser leaves them
// out.
constexpr const char* kDropScript = R"JS((() => {
  const notText = new Set(['button', 'checkbox', 'color', 'file', 'hidden', 'image', 'radio',
                           'range', 'reset', 'submit']);
  const takesText = (node) => !!node && node.nodeType === Node.ELEMENT_NODE &&
    !node.disabled && !node.readOnly &&
    (node.isContentEditable || node.localName === 'textarea' ||
     (node.localName === 'input' && !notText.has(node.type)));
  const refuseUntaken = (event) => {
    if (!event.isTrusted || event.defaultPrevented) return;
    if (takesText(event.composedPath()[0])) return;
    event.preventDefault();
    if (event.type === 'dragover') event.dataTransfer.dropEffect = 'none';
  };
  const keepLast = () => {
    for (const type of ['dragover', 'drop']) {
      removeEventListener(type, refuseUntaken);
      addEventListener(type, refuseUntaken);
    }
  };
  keepLast();
  addEventListener('dragenter', (event) => { if (event.isTrusted) keepLast(); }, true);
  if (window !== window.top) return;

  const handler = window.webkit.messageHandlers.kvdrop;
  let expected = false;
  let held = null;
  const deliver = (files) => {
    const drop = held;
    held = null;
    if (!drop || !drop.target.isConnected) return;
    const transfer = new DataTransfer();
    if (drop.text !== '') transfer.setData('text/plain', drop.text);
    for (const file of files) transfer.items.add(file);
    drop.target.dispatchEvent(new DragEvent('drop', { ...drop.init, dataTransfer: transfer }));
  };
  addEventListener('drop', (event) => {
    if (!event.isTrusted) return;
    const data = event.dataTransfer;
    const types = Array.from(data.types);
    const hidden = types.includes('text/uri-list') && data.getData('text/uri-list') === '';
    if (!expected && !hidden) return;
    expected = false;
    event.preventDefault();
    event.stopImmediatePropagation();
    held = {
      target: event.composedPath()[0] || event.target,
      text: types.includes('text/plain') ? data.getData('text/plain') : '',
      init: { bubbles: true, cancelable: true, composed: true, view: window,
              clientX: event.clientX, clientY: event.clientY, screenX: event.screenX,
              screenY: event.screenY, button: event.button, buttons: event.buttons,
              ctrlKey: event.ctrlKey, shiftKey: event.shiftKey, altKey: event.altKey,
              metaKey: event.metaKey },
    };
    handler.postMessage('drop').then((count) => { if (!count) deliver([]); },
                                     () => deliver([]));
  }, true);
  // Called by this side only: the page cannot reach this world's globals.
  window.kvDrops = {
    expect(files) { expected = files; },
    pick() {
      const input = document.createElement('input');
      input.type = 'file';
      input.multiple = true;
      input.addEventListener('change', () => deliver(Array.from(input.files)));
      input.addEventListener('cancel', () => deliver([]));
      input.click();
    },
    unpicked() { deliver([]); },
  };
})();)JS";

bool offers_files(GdkDrop* drop) {
  // The toolkit reads a file list from what the drag offers (an address
  // list, the portal's transfer).
  const auto formats = FormatsPtr::adopt(gdk_content_formats_union_deserialize_gtypes(
      gdk_content_formats_ref(gdk_drop_get_formats(drop))));
  return gdk_content_formats_contain_gtype(formats.get(), GDK_TYPE_FILE_LIST);
}

}  // namespace

std::vector<std::string> local_paths(const GValue* value) {
  std::vector<std::string> paths;
  if (!value || !G_VALUE_HOLDS(value, GDK_TYPE_FILE_LIST)) return paths;
  auto* list = static_cast<GdkFileList*>(g_value_get_boxed(value));
  const auto files = GSListPtr::adopt(gdk_file_list_get_files(list));
  for (GSList* f = files.get(); f; f = f->next) {
    // A link's address has no path: it is no file.
    if (const auto path = GCharPtr::adopt(g_file_get_path(G_FILE(f->data)))) {
      paths.push_back(path.get());
    }
  }
  return paths;
}

struct DroppedFiles::Read {
  DroppedFiles* self;
  GObjectPtr<GCancellable> cancel;
};

struct DroppedFiles::Reply {
  ReplyPtr reply;
  GObjectPtr<JSCContext> context;
};

DroppedFiles::DroppedFiles(WebKitWebView* view, std::function<bool()> window_takes_drags)
    : view_(view), window_takes_drags_(std::move(window_takes_drags)) {
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  // Every frame: a drop that a frame leaves alone would load in the view.
  const auto script = UserScriptPtr::adopt(webkit_user_script_new_for_world(
      kDropScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kDropWorld, nullptr, nullptr));
  webkit_user_content_manager_add_script(manager, script.get());
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kDropHandler,
                                                                         kDropWorld);
  signals_.push_back(connect(manager, signal::kScriptMessageWithReplyReceived,
                             &DroppedFiles::on_drop, this, kDropHandler));
  signals_.push_back(connect(view, signal::kRunFileChooser, &DroppedFiles::on_file_chooser, this));
  GtkEventController* drags = gtk_drop_controller_motion_new();
  signals_.push_back(connect(drags, signal::kDragEntered, &DroppedFiles::on_drag_entered, this));
  gtk_widget_add_controller(GTK_WIDGET(view), drags);  // takes it
}

DroppedFiles::~DroppedFiles() {
  if (reading_) g_cancellable_cancel(reading_.get());
  if (pick_) g_cancellable_cancel(pick_.get());
  signals_.clear();
}

bool DroppedFiles::refuses_load(const char* uri) {
  const char* scheme = g_uri_peek_scheme(uri ? uri : "");  // interned, lower case
  return scheme && std::string_view(scheme) == "file";
}

// Each drag starts afresh. The files of another program's drag are read
// now, while its source is sure to answer, so that they are ready when the
// page's drop asks for them.
void DroppedFiles::on_drag_entered(GtkDropControllerMotion* motion, double, double, gpointer data) {
  auto* self = static_cast<DroppedFiles*>(data);
  GdkDrop* drop = gtk_drop_controller_motion_get_drop(motion);
  // The same drag coming back keeps what was read of it.
  if (drop && drop == self->drop_.get()) return;
  self->forget();
  if (!drop || gdk_drop_get_drag(drop) || !offers_files(drop)) return;
  if (self->window_takes_drags_ && self->window_takes_drags_()) return;
  self->drop_ = GObjectPtr<GdkDrop>::retain(drop);
  self->reading_ = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
  // A cancelled X11 read may still complete later (GDK cannot end a
  // conversion): the read's own cancellable tells its answer apart.
  auto* read = new Read{self, self->reading_};
  gdk_drop_read_value_async(drop, GDK_TYPE_FILE_LIST, G_PRIORITY_DEFAULT, self->reading_.get(),
                            &DroppedFiles::on_files_read, read);
}

void DroppedFiles::on_files_read(GObject* drop, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<Read> read(static_cast<Read*>(data));
  GErrorPtr error;
  const GValue* value = gdk_drop_read_value_finish(GDK_DROP(drop), result, error.out());
  if (g_cancellable_is_cancelled(read->cancel.get())) return;
  auto* self = read->self;
  self->reading_ = {};
  self->read_ = true;
  size_t left_out = 0;
  for (auto& path : local_paths(value)) {
    if (drop::handed_to_page(drop::item_kind(path))) {
      self->paths_.push_back(std::move(path));
    } else {
      ++left_out;
    }
  }
  if (left_out > 0) {
    std::fprintf(stderr,
                 "kestrovane: %zu dropped item(s) left out: only files and folders reach the "
                 "page, not links, pipes, sockets or devices\n",
                 left_out);
  }
  if (!self->paths_.empty()) {
    self->script_expects_ = true;
    self->tell_script("kvDrops.expect(true)");
  }
  if (self->waiting_) self->answer();
}

// A source that does not send its file list leaves the drop waiting no
// longer than kDropFilesSilence: the page then gets the drop without files.
gboolean DroppedFiles::on_read_too_long(gpointer data) {
  auto* self = static_cast<DroppedFiles*>(data);
  self->read_wait_.fired();
  std::fprintf(stderr, "kestrovane: the drag's source did not send its files; none were dropped\n");
  self->forget();
  return G_SOURCE_REMOVE;
}

void DroppedFiles::forget() {
  if (reading_) g_cancellable_cancel(reading_.get());
  reading_ = {};
  drop_ = {};
  read_wait_.stop();
  read_ = false;
  paths_.clear();
  if (script_expects_) tell_script("kvDrops.expect(false)");
  script_expects_ = false;
  if (waiting_) answer();
}

void DroppedFiles::tell_script(const char* call) {
  webkit_web_view_evaluate_javascript(view_, call, -1, kDropWorld, nullptr, nullptr, nullptr,
                                      nullptr);
}

gboolean DroppedFiles::on_drop(WebKitUserContentManager*, JSCValue* message,
                               WebKitScriptMessageReply* reply, gpointer data) {
  auto* self = static_cast<DroppedFiles*>(data);
  auto pending = std::make_unique<Reply>();
  pending->reply = ReplyPtr::adopt(webkit_script_message_reply_ref(reply));
  pending->context = GObjectPtr<JSCContext>::retain(jsc_value_get_context(message));
  // A drop still waiting is one the page no longer holds.
  if (self->waiting_) {
    auto older = std::move(self->waiting_);
    const auto none = GObjectPtr<JSCValue>::adopt(jsc_value_new_number(older->context.get(), 0));
    webkit_script_message_reply_return_value(older->reply.get(), none.get());
  }
  self->waiting_ = std::move(pending);
  if (self->read_ || !self->reading_) {
    self->answer();
  } else {
    self->read_wait_.start_timeout(limits::kDropFilesSilence, &DroppedFiles::on_read_too_long,
                                   self);
  }
  return TRUE;
}

// The page's drop gets the files once: they are handed to the script's
// file input, and forgotten here.
void DroppedFiles::answer() {
  read_wait_.stop();
  auto waiting = std::move(waiting_);
  std::vector<std::string> paths = std::exchange(paths_, {});
  read_ = false;
  if (!waiting) return;
  const auto count = GObjectPtr<JSCValue>::adopt(
      jsc_value_new_number(waiting->context.get(), static_cast<double>(paths.size())));
  webkit_script_message_reply_return_value(waiting->reply.get(), count.get());
  if (paths.empty()) return;
  picking_ = std::move(paths);
  pick_under_way_ = true;
  if (pick_) g_cancellable_cancel(pick_.get());
  pick_ = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
  // Run by this side, the script's click on its file input counts as the
  // user's, and the engine asks for the files at once.
  constexpr std::string_view pick = "kvDrops.pick()";
  webkit_web_view_evaluate_javascript(view_, pick.data(), static_cast<gssize>(pick.size()),
                                      kDropWorld, nullptr, pick_.get(), &DroppedFiles::on_picked,
                                      this);
}

// The engine asks for files while the script's click runs, before the
// script's evaluation reports back: whatever was not handed by then never
// is.
void DroppedFiles::on_picked(GObject* view, GAsyncResult* result, gpointer data) {
  GErrorPtr error;
  const auto value = GObjectPtr<JSCValue>::adopt(
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, error.out()));
  if (error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
  auto* self = static_cast<DroppedFiles*>(data);
  self->pick_ = {};
  self->picking_.clear();
  if (std::exchange(self->pick_under_way_, false)) {
    // The engine did not take the click as the user's: the page gets its
    // drop without the files rather than none at all.
    std::fprintf(stderr, "kestrovane: the dropped files could not be handed to the page\n");
    self->tell_script("kvDrops.unpicked()");
  }
}

gboolean DroppedFiles::on_file_chooser(WebKitWebView*, WebKitFileChooserRequest* request,
                                       gpointer data) {
  auto* self = static_cast<DroppedFiles*>(data);
  if (!self->pick_under_way_) return FALSE;  // the page's own file input: the user chooses
  self->pick_under_way_ = false;
  std::vector<const char*> paths;
  for (const auto& path : self->picking_) paths.push_back(path.c_str());
  paths.push_back(nullptr);
  if (self->picking_.empty()) {
    webkit_file_chooser_request_cancel(request);
  } else {
    webkit_file_chooser_request_select_files(request, paths.data());
  }
  self->picking_.clear();
  return TRUE;
}

}  // namespace kv::gtk

#include "platform/gtk/window/clipboard_paste.h"

#include <cstdio>
#include <string_view>
#include <utility>

#include "platform/gtk/signals.h"
#include "shell/limits.h"
#include "shell/window/clipboard_image.h"

namespace kv::gtk {
namespace {

using ReplyPtr = GLibPtr<WebKitScriptMessageReply, webkit_script_message_reply_unref>;
using UserScriptPtr = GLibPtr<WebKitUserScript, webkit_user_script_unref>;

constexpr const char* kPasteWorld = "kv-paste";
constexpr const char* kPasteHandler = "kvpaste";

// Runs first among the window's capture listeners (it is added at document
// start). A trusted paste event that carries no text of any kind is held
// back, and the picture, if the clipboard has one, is pasted in its place:
// the engine's paste of a clipboard it could make nothing of (WebKitGTK
// 2.50: no types at all), or of a picture it read itself, whole and past any
// limit (2.54: only "Files"). Events that scripts dispatch are never
// trusted, so no page can start a read.
//
// The engine lists a type only for text offered as exactly "text/plain", yet
// pastes text offered under X11's names (UTF8_STRING, STRING, TEXT) or with a
// charset: such a paste has no types but its text, which is let through.
// HTML that shows one picture and no text is what a browser copies with a
// picture: that paste is the picture's, and the page gets the HTML beside
// the file, as a browser hands both over.
// The engine pastes the PRIMARY selection on a middle button's release,
// right after that release's mouseup, in the same task; every other paste is
// the clipboard's. The picture goes to the element the paste is for, inside
// an open shadow root too (the first node of the event's path).
constexpr const char* kPasteScript = R"JS((() => {
  const handler = window.webkit.messageHandlers.kvpaste;
  let middleRelease = false;
  addEventListener('mouseup', (event) => {
    if (!event.isTrusted || event.button !== 1) return;
    middleRelease = true;
    setTimeout(() => { middleRelease = false; }, 0);
  }, true);
  const onlyPicture = (html) => {
    const body = new DOMParser().parseFromString(html, 'text/html').body;
    return body.textContent.trim() === '' && body.querySelectorAll('img').length === 1 &&
      !body.querySelector('audio, video, iframe, object, embed, svg, canvas, math, input, ' +
                          'textarea, select');
  };
  addEventListener('paste', (event) => {
    if (!event.isTrusted) return;
    const data = event.clipboardData;
    if (!data) return;
    const types = Array.from(data.types);
    const html = types.includes('text/html') ? data.getData('text/html') : '';
    const picture = html !== '' && onlyPicture(html);
    if (types.some((type) => type !== 'Files' && !(picture && type === 'text/html'))) return;
    if (types.length === 0 && data.getData('text/plain') !== '') return;
    const target = event.composedPath()[0] || event.target;
    event.preventDefault();
    event.stopImmediatePropagation();
    const which = (middleRelease ? 'primary' : 'clipboard') + (picture ? ' html' : '');
    handler.postMessage(which).then((answer) => {
      if ((!answer && !picture) || !target.isConnected) return;
      const transfer = new DataTransfer();
      if (picture) transfer.setData('text/html', html);
      if (answer) {
        const text = atob(answer.base64);
        const bytes = new Uint8Array(text.length);
        for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
        transfer.items.add(new File([bytes], answer.name, { type: answer.type }));
      }
      // Not cancelled, it inserts nothing: a browser leaves a pasted file
      // to the page.
      target.dispatchEvent(new ClipboardEvent('paste', {
        bubbles: true, cancelable: true, composed: true, clipboardData: transfer }));
    }, () => {});
  }, true);
})();)JS";

}  // namespace

struct ClipboardPaste::Pending {
  ReplyPtr reply;
  GObjectPtr<JSCContext> context;
};

namespace {

void answer_nothing(WebKitScriptMessageReply* reply, JSCContext* context) {
  const auto none = GObjectPtr<JSCValue>::adopt(jsc_value_new_null(context));
  webkit_script_message_reply_return_value(reply, none.get());
}

// Hands the page the picture in `value`. A reply carries only JSON's kinds
// of value (an array buffer arrives as an empty object), so the bytes travel
// as base64.
void answer_picture(WebKitScriptMessageReply* reply, JSCContext* context,
                    const ClipboardValue& value) {
  const auto encoded = GCharPtr::adopt(g_base64_encode(value.bytes.data(), value.bytes.size()));
  const auto picture = GObjectPtr<JSCValue>::adopt(jsc_value_new_object(context, nullptr, nullptr));
  const auto bytes = GObjectPtr<JSCValue>::adopt(jsc_value_new_string(context, encoded.get()));
  const auto name = GObjectPtr<JSCValue>::adopt(
      jsc_value_new_string(context, clipboard::image_file_name(value.type).c_str()));
  const auto file_type = GObjectPtr<JSCValue>::adopt(
      jsc_value_new_string(context, clipboard::image_file_type(value.type).c_str()));
  if (!picture || !bytes || !name || !file_type) return answer_nothing(reply, context);
  jsc_value_object_set_property(picture.get(), "base64", bytes.get());
  jsc_value_object_set_property(picture.get(), "name", name.get());
  jsc_value_object_set_property(picture.get(), "type", file_type.get());
  webkit_script_message_reply_return_value(reply, picture.get());
}

// Which display GDK runs on, without GDK's X11 calls (deprecated in GTK 4.18).
bool is_x11(GdkDisplay* display) {
  const GType x11 = g_type_from_name("GdkX11Display");
  return x11 != 0 && G_TYPE_CHECK_INSTANCE_TYPE(display, x11);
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
  if (is_x11(gtk_widget_get_display(GTK_WIDGET(view)))) {
    stuck_ = std::make_unique<X11StuckPaste>(view);
  }
}

ClipboardPaste::~ClipboardPaste() {
  gdk_.cancel();
  if (x11_) x11_->cancel();
  if (pending_) answer_nothing(pending_->reply.get(), pending_->context.get());
}

gboolean ClipboardPaste::on_paste(WebKitUserContentManager*, JSCValue* message,
                                  WebKitScriptMessageReply* reply, gpointer data) {
  auto* self = static_cast<ClipboardPaste*>(data);
  self->gdk_.cancel();
  if (self->x11_) self->x11_->cancel();
  if (self->pending_) self->answer({});
  self->pending_ = std::make_unique<Pending>(
      Pending{ReplyPtr::adopt(webkit_script_message_reply_ref(reply)),
              GObjectPtr<JSCContext>::retain(jsc_value_get_context(message))});

  // A middle click pastes the PRIMARY selection, anything else the clipboard;
  // " html" when the clipboard's HTML is only a picture.
  const auto which = GCharPtr::adopt(jsc_value_to_string(message));
  const std::string_view asked = which ? which.get() : "";
  const bool primary = asked.starts_with("primary");
  self->html_ = asked.ends_with(" html") ? clipboard::Html::kPictureOnly : clipboard::Html::kText;
  GtkWidget* widget = GTK_WIDGET(self->view_);
  GdkClipboard* clipboard =
      primary ? gtk_widget_get_primary_clipboard(widget) : gtk_widget_get_clipboard(widget);
  GdkDisplay* display = gtk_widget_get_display(widget);
  // This process's own clipboard needs no transfer: GDK hands it over.
  if (is_x11(display) && !gdk_clipboard_is_local(clipboard)) {
    if (self->x11_ && !self->x11_->usable()) self->x11_.reset();
    if (!self->x11_) self->x11_ = X11SelectionReader::connect(gdk_display_get_name(display));
    if (self->x11_) {
      self->read_x11(primary ? "PRIMARY" : "CLIPBOARD");
      return TRUE;
    }
  }
  self->gdk_.read(clipboard, self->html_,
                  [self](ClipboardValue value) { self->answer(std::move(value)); });
  return TRUE;
}

void ClipboardPaste::read_x11(const std::string& selection) {
  // The engine's paste from this owner was ended from outside: it will not
  // answer this read either.
  if (stuck_ && stuck_->held_by_silent_owner(selection)) {
    ClipboardValue silent;
    silent.outcome = ClipboardOutcome::kTimedOut;
    return answer(std::move(silent));
  }
  x11_->read(
      selection, "TARGETS", limits::kMaxClipboardTargets,
      [this, selection](ClipboardValue targets) { on_x11_targets(selection, std::move(targets)); });
}

void ClipboardPaste::on_x11_targets(const std::string& selection, ClipboardValue targets) {
  // An owner that hangs is said to; any other failure is a clipboard without
  // a picture.
  if (targets.outcome == ClipboardOutcome::kTimedOut) {
    if (stuck_) stuck_->found_silent(selection);
    return answer(std::move(targets));
  }
  if (targets.outcome != ClipboardOutcome::kData) return answer({});
  const auto type = clipboard::choose_image_type(x11_->atom_names(targets.bytes), html_);
  if (!type) return answer({});
  x11_->read(selection, *type, limits::kMaxPastedImage, [this, type = *type](ClipboardValue value) {
    value.type = type;
    answer(std::move(value));
  });
}

void ClipboardPaste::answer(ClipboardValue value) {
  const auto pending = std::move(pending_);
  if (!pending) return;
  WebKitScriptMessageReply* reply = pending->reply.get();
  JSCContext* context = pending->context.get();
  switch (value.outcome) {
    case ClipboardOutcome::kData:
      if (value.bytes.empty()) return answer_nothing(reply, context);
      return answer_picture(reply, context, value);
    case ClipboardOutcome::kTooLarge:
      std::fprintf(stderr,
                   "kestrovane: the picture on the clipboard is larger than %zu bytes; nothing was "
                   "pasted\n",
                   limits::kMaxPastedImage);
      return answer_nothing(reply, context);
    case ClipboardOutcome::kTimedOut:
      std::fprintf(stderr,
                   "kestrovane: the clipboard's owner did not answer within %lld ms; nothing was "
                   "pasted\n",
                   static_cast<long long>(limits::kPasteSilence.count()));
      return answer_nothing(reply, context);
    case ClipboardOutcome::kNone:
      return answer_nothing(reply, context);
  }
}

}  // namespace kv::gtk

#include "platform/gtk/permission/media_permission.h"

#include <gtk/gtk.h>

#include <string>

#include "base/url.h"
#include "platform/gtk/gobject_ptr.h"

namespace kv::gtk {
namespace {

// WebKitGTK says neither which frame asks for a camera or microphone nor
// that frame's origin (the request carries only the kinds of device), so the
// dialog names the top page: the one that let the frame ask at all, since a
// frame of another origin may ask only when the page allows it to.
std::string requesting_origin(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  if (!uri) return "This page";
  auto url = Url::parse(uri);
  if (!url || url->origin() == "null") return uri;
  return url->origin();
}

std::string device_words(WebKitUserMediaPermissionRequest* request) {
  const bool audio = webkit_user_media_permission_is_for_audio_device(request);
  const bool video = webkit_user_media_permission_is_for_video_device(request);
  if (audio && video) return "your camera and microphone";
  if (video) return "your camera";
  if (audio) return "your microphone";
  return "your media devices";
}

void on_response(GtkDialog* dialog, int response, gpointer data) {
  auto* request = WEBKIT_PERMISSION_REQUEST(data);
  if (response == GTK_RESPONSE_ACCEPT) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
  gtk_window_destroy(GTK_WINDOW(dialog));
}

}  // namespace

gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer) {
  if (!WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) return FALSE;
  auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
  GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(view));
  const std::string text = requesting_origin(view) + " wants to use " + device_words(media);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  GtkWidget* dialog = gtk_message_dialog_new(
      GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr,
      static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", text.c_str());
  gtk_dialog_add_buttons(GTK_DIALOG(dialog), "_Deny", GTK_RESPONSE_REJECT, "_Allow",
                         GTK_RESPONSE_ACCEPT, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_REJECT);
  G_GNUC_END_IGNORE_DEPRECATIONS
  gtk_window_set_title(GTK_WINDOW(dialog), "Camera and Microphone");
  // Closing the dialog any other way than "Allow" denies.
  // The handler holds a reference to the request for as long as it is
  // connected: a dialog destroyed with its window unanswered releases it too.
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(on_response),
      GObjectPtr<WebKitPermissionRequest>::retain(request).release(),
      [](gpointer data, GClosure*) { GObjectPtr<GObject>::adopt(G_OBJECT(data)); },
      GConnectFlags(0));
  gtk_window_present(GTK_WINDOW(dialog));
  return TRUE;
}

}  // namespace kv::gtk

#include "platform/gtk/permission/permission_path.h"

#include "base/text_format.h"
#include "platform/gtk/translation.h"

#include <string>
#include <utility>

#include "platform/gtk/permission/permission_prompt.h"
#include "platform/gtk/signals.h"
#include "shell/desktop/permission.h"

namespace kv::gtk {
namespace {

using permission::Kind;
using permission::Verdict;
using UserScriptPtr = GLibPtr<WebKitUserScript, webkit_user_script_unref>;

// The engine asks the program about a frame's notification permission
// query under the top page's origin (WebKitGTK 2.50 and 2.54 alike), so the
// answer it is given is the top page's. A frame whose origin is not the top
// page's is refused notifications whatever that answer (the engine refuses
// its requests, the program its notifications), and reads so: this script,
// in each such frame's own world, makes its queries for notifications read
// "denied" on the status the engine returns, whose events and prototype
// stay the engine's. A frame that takes the function from a fresh window of
// its own (which gets no user scripts) still reads the engine's answer: the
// engine offers no way to answer per frame.
constexpr const char* kFrameQueryScript = R"JS((() => {
  if (window.top === window) return;
  let sameOrigin = false;
  try {
    sameOrigin = window.top.location.origin === window.location.origin;
  } catch (e) {}
  if (sameOrigin || typeof Permissions === 'undefined') return;
  const query = Permissions.prototype.query;
  const defineProperty = Object.defineProperty;
  const denied = { get() { return 'denied'; }, enumerable: true };
  defineProperty(Permissions.prototype, 'query', {
    configurable: true, writable: true,
    value: function query_(descriptor) {
      let name;
      try { name = descriptor && descriptor.name; } catch (e) {}
      if (name !== 'notifications' && name !== 'push') return query.call(this, descriptor);
      // The name read once: a getter cannot show one name here, another to the engine.
      const asked = query.call(this, Object.assign({}, descriptor, { name }));
      return asked.then(status => { defineProperty(status, 'state', denied); return status; });
    },
  });
})();)JS";

Kind kind_of(WebKitPermissionRequest* request) {
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return Kind::kNotifications;
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    const bool audio = webkit_user_media_permission_is_for_audio_device(media);
    const bool video = webkit_user_media_permission_is_for_video_device(media);
    if (audio && !video) return Kind::kMicrophone;
    if (video && !audio) return Kind::kCamera;
    return Kind::kCameraAndMicrophone;
  }
  return Kind::kOther;
}

// The prompt's question for the devices asked for, whole sentences so that
// each language can say it its own way.
std::string device_question(WebKitUserMediaPermissionRequest* request, const std::string& origin) {
  const bool audio = webkit_user_media_permission_is_for_audio_device(request);
  const bool video = webkit_user_media_permission_is_for_video_device(request);
  // TRANSLATORS: %s is the web address (origin) of the page that asks.
  if (audio && video) return tr(N_("%s wants to use your camera and microphone"), origin);
  // TRANSLATORS: %s is the web address (origin) of the page that asks.
  if (video) return tr(N_("%s wants to use your camera"), origin);
  // TRANSLATORS: %s is the web address (origin) of the page that asks.
  if (audio) return tr(N_("%s wants to use your microphone"), origin);
  // TRANSLATORS: %s is the web address (origin) of the page that asks.
  return tr(N_("%s wants to use your media devices"), origin);
}

GtkWindow* window_of(WebKitWebView* view) {
  GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(view));
  return GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr;
}

void settle(WebKitPermissionRequest* request, bool allow) {
  if (allow) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
}

}  // namespace

PermissionPath::PermissionPath(WebKitWebView* view, const PageLifecycle& page,
                               DesktopServices& services, bool notifications)
    : view_(view), page_(page), services_(services), notifications_(notifications) {
  if (notifications_) {
    const auto script = UserScriptPtr::adopt(
        webkit_user_script_new(kFrameQueryScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view),
                                           script.get());
  }
  signals_.push_back(connect(view, signal::kPermissionRequest, &PermissionPath::on_request, this));
  signals_.push_back(connect(view, signal::kQueryPermissionState, &PermissionPath::on_query, this));
}

PermissionPath::~PermissionPath() {
  signals_.clear();
  answer_waiting(false);
}

gboolean PermissionPath::on_request(WebKitWebView* view, WebKitPermissionRequest* request,
                                    gpointer data) {
  auto* self = static_cast<PermissionPath*>(data);
  const Kind kind = kind_of(request);
  // The request does not say which frame asks: the document that runs in
  // the view is who asks, and while a load is under way nobody is.
  const auto origin = self->page_.document_origin();
  const std::string service = self->notifications_ ? self->services_.service_origin() : "";
  permission::Request asked{kind, origin, service, std::nullopt};
  if (kind == Kind::kNotifications && !service.empty()) {
    asked.stored = self->services_.decisions().decision(service);
  }
  switch (permission::decide(asked)) {
    case Verdict::kEngineDefault:
      return FALSE;
    case Verdict::kAllow:
      settle(request, true);
      return TRUE;
    case Verdict::kDeny:
      settle(request, false);
      return TRUE;
    case Verdict::kAsk:
      break;
  }
  if (kind == Kind::kNotifications) {
    self->ask_for_notifications(view, request);
  } else {
    self->ask_for_devices(view, WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request), *origin);
  }
  return TRUE;
}

// What the page's navigator.permissions.query() reads for notifications;
// without an answer here it says "prompt" for an allowed origin.
gboolean PermissionPath::on_query(WebKitWebView*, WebKitPermissionStateQuery* query,
                                  gpointer data) {
  auto* self = static_cast<PermissionPath*>(data);
  if (g_strcmp0(webkit_permission_state_query_get_name(query), "notifications") != 0) return FALSE;
  // A query names the top page's origin, a frame's too (kFrameQueryScript).
  WebKitSecurityOrigin* asking = webkit_permission_state_query_get_security_origin(query);
  const auto text = GCharPtr::adopt(asking ? webkit_security_origin_to_string(asking) : nullptr);
  const std::string service = self->notifications_ ? self->services_.service_origin() : "";
  permission::Request asked{Kind::kNotifications,
                            text ? std::optional<std::string>(text.get()) : std::nullopt, service,
                            std::nullopt};
  if (!service.empty()) asked.stored = self->services_.decisions().decision(service);
  WebKitPermissionState state = WEBKIT_PERMISSION_STATE_DENIED;
  switch (permission::query_state(asked)) {
    case permission::QueryState::kGranted:
      state = WEBKIT_PERMISSION_STATE_GRANTED;
      break;
    case permission::QueryState::kPrompt:
      state = WEBKIT_PERMISSION_STATE_PROMPT;
      break;
    case permission::QueryState::kDenied:
      break;
  }
  webkit_permission_state_query_finish(query, state);
  return TRUE;
}

void PermissionPath::ask_for_notifications(WebKitWebView* view, WebKitPermissionRequest* request) {
  // Requests made while the prompt is open wait for its answer.
  const bool open = !waiting_.empty();
  waiting_.push_back(GObjectPtr<WebKitPermissionRequest>::retain(request));
  if (open) return;
  const std::string origin = services_.service_origin();
  ask_permission(
      window_of(view),
      {tr(N_("Notifications")),
       // TRANSLATORS: %s is the web address (origin) of the page that asks.
       tr(N_("%s wants to show notifications"), origin), tr(N_("_Don't Allow")), tr(N_("_Allow"))},
      [alive = alive_.handle(), origin](PromptAnswer answer) {
        PermissionPath* self = alive.get();
        if (!self) return;
        // Only the two buttons record an answer; a prompt closed
        // otherwise refuses this once and asks again next time.
        if (answer == PromptAnswer::kDismissed) {
          self->answer_waiting(false);
          return;
        }
        // The page hears the answer once it is saved, so that it never
        // holds one that the program does not go by.
        self->services_.decisions().decide(origin,
                                           answer == PromptAnswer::kAllow
                                               ? NotificationDecision::kAllow
                                               : NotificationDecision::kDeny,
                                           [alive, origin](bool kept) {
                                             if (PermissionPath* self = alive.get())
                                               self->answer_from_store(origin, kept);
                                           });
      });
}

// The waiting requests get what is stored: the user's answer once it is on
// disk, else what the store went back to.
void PermissionPath::answer_from_store(const std::string& origin, bool kept) {
  const auto stored = services_.decisions().decision(origin);
  answer_waiting(stored == NotificationDecision::kAllow);
  if (kept || stored) return;
  // With no answer stored the page is to be asked again, but a refused
  // request leaves its web process reading "denied" until it ends: the page
  // starts again in a new one, which gets the stored answers. The error page
  // of a failed service load counts too: the page its retry brings back
  // would run in that process.
  if (!services_.shows_service(page_.shown_origin())) return;
  webkit_web_view_terminate_web_process(view_);
  webkit_web_view_reload(view_);
}

void PermissionPath::ask_for_devices(WebKitWebView* view, WebKitUserMediaPermissionRequest* request,
                                     const std::string& origin) {
  // WebKitGTK does not say which frame asks for a device, so the prompt
  // names the document that runs: the one that let a frame ask at all.
  auto held = GObjectPtr<WebKitPermissionRequest>::retain(WEBKIT_PERMISSION_REQUEST(request));
  ask_permission(window_of(view),
                 {tr(N_("Camera and Microphone")), device_question(request, origin),
                  tr(N_("_Deny")), tr(N_("_Allow"))},
                 [held = std::move(held)](PromptAnswer answer) {
                   settle(held.get(), answer == PromptAnswer::kAllow);
                 });
}

void PermissionPath::answer_waiting(bool allow) {
  auto waiting = std::move(waiting_);
  waiting_.clear();
  for (auto& request : waiting) settle(request.get(), allow);
}

}  // namespace kv::gtk

#include "platform/gtk/desktop/notification_consent.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtk/gtk.h>

#include <vector>

#include "base/url.h"
#include "platform/gtk/gobject_ptr.h"

namespace kv::gtk {
namespace {

constexpr const char* kFileName = "notification-permissions";

// One store per process: there is one service origin and one data folder.
struct Consent {
  std::string origin;                              // the only origin ever asked
  std::string path;                                // the decisions file
  std::optional<NotificationDecisions> decisions;  // loaded on first use
  // Requests waiting for the open prompt's answer; empty when none is open.
  std::vector<GObjectPtr<WebKitPermissionRequest>> waiting;
  GObjectPtr<GSimpleAction> action;
  bool context_connected = false;
};

Consent& consent() {
  static Consent* state = new Consent;  // lives as long as the process
  return *state;
}

// At most the file's limit, from a regular file only: a FIFO or a device put
// in its place must not hold up the start.
std::optional<std::string> read_small_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  std::string text;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
      static_cast<std::size_t>(st.st_size) <= kMaxNotificationDecisionsFile) {
    text.resize(kMaxNotificationDecisionsFile + 1);
    std::size_t used = 0;
    while (used < text.size()) {
      const ssize_t n = ::read(fd, text.data() + used, text.size() - used);
      if (n <= 0) break;
      used += static_cast<std::size_t>(n);
    }
    text.resize(used);
  } else {
    ::close(fd);
    return std::nullopt;
  }
  ::close(fd);
  return text;
}

NotificationDecisions& decisions() {
  Consent& c = consent();
  if (!c.decisions) {
    const auto text = read_small_file(c.path);
    auto parsed = text ? parse_notification_decisions(*text) : std::nullopt;
    c.decisions = parsed ? std::move(*parsed) : NotificationDecisions{};
  }
  return *c.decisions;
}

// Written whole to a new file that then replaces the old one, so that a
// crash or a full disk leaves the earlier decisions or the new ones, never
// half a file.
void save() {
  Consent& c = consent();
  const auto folder = GCharPtr::adopt(g_path_get_dirname(c.path.c_str()));
  g_mkdir_with_parents(folder.get(), 0700);
  const std::string text = serialize_notification_decisions(decisions());
  g_file_set_contents_full(c.path.c_str(), text.data(), static_cast<gssize>(text.size()),
                           static_cast<GFileSetContentsFlags>(G_FILE_SET_CONTENTS_CONSISTENT |
                                                              G_FILE_SET_CONTENTS_DURABLE),
                           0600, nullptr);
}

void update_action_state() {
  Consent& c = consent();
  if (!c.action) return;
  const bool allowed = notification_decision(c.origin) == NotificationDecision::kAllow;
  g_simple_action_set_state(c.action.get(), g_variant_new_boolean(allowed));
}

void decide(NotificationDecision decision) {
  Consent& c = consent();
  decisions()[c.origin] = decision;
  save();
  update_action_state();
}

// Each new web process asks for the decisions it starts with.
void on_initialize_permissions(WebKitWebContext* context, gpointer) {
  using OriginPtr = GLibPtr<WebKitSecurityOrigin, webkit_security_origin_unref>;
  std::vector<OriginPtr> origins;
  GList* allowed = nullptr;
  GList* denied = nullptr;
  for (const auto& [origin, decision] : decisions()) {
    auto made = OriginPtr::adopt(webkit_security_origin_new_for_uri(origin.c_str()));
    if (!made) continue;
    GList** list = decision == NotificationDecision::kAllow ? &allowed : &denied;
    *list = g_list_prepend(*list, made.get());
    origins.push_back(std::move(made));
  }
  webkit_web_context_initialize_notification_permissions(context, allowed, denied);
  g_list_free(allowed);
  g_list_free(denied);
}

std::string origin_of(const char* uri) {
  if (!uri) return {};
  auto url = Url::parse(uri);
  return url ? url->origin() : std::string();
}

void answer_waiting(bool allow) {
  auto waiting = std::move(consent().waiting);
  consent().waiting.clear();
  for (auto& request : waiting) {
    if (allow) {
      webkit_permission_request_allow(request.get());
    } else {
      webkit_permission_request_deny(request.get());
    }
  }
}

void on_prompt_response(GtkDialog* dialog, int response, gpointer) {
  // Only the two buttons record an answer; a prompt closed otherwise denies
  // this once and asks again on the page's next request.
  if (response == GTK_RESPONSE_ACCEPT) decide(NotificationDecision::kAllow);
  if (response == GTK_RESPONSE_REJECT) decide(NotificationDecision::kDeny);
  answer_waiting(response == GTK_RESPONSE_ACCEPT);
  gtk_window_destroy(GTK_WINDOW(dialog));
}

void open_prompt(WebKitWebView* view) {
  GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(view));
  const std::string text = consent().origin + " wants to show notifications";
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  GtkWidget* dialog = gtk_message_dialog_new(
      GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr,
      static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", text.c_str());
  gtk_dialog_add_buttons(GTK_DIALOG(dialog), "_Don't Allow", GTK_RESPONSE_REJECT, "_Allow",
                         GTK_RESPONSE_ACCEPT, nullptr);
  // A stray Return allows nothing.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_REJECT);
  G_GNUC_END_IGNORE_DEPRECATIONS
  gtk_window_set_title(GTK_WINDOW(dialog), "Notifications");
  // A dialog destroyed with its window unanswered denies what waits on it.
  g_signal_connect(dialog, "response", G_CALLBACK(on_prompt_response), nullptr);
  g_signal_connect(dialog, "destroy",
                   G_CALLBACK(+[](GtkWidget*, gpointer) { answer_waiting(false); }), nullptr);
  gtk_window_present(GTK_WINDOW(dialog));
}

gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer) {
  if (!WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return FALSE;
  Consent& c = consent();
  // The request does not say which frame asks; the page shown must be one of
  // the service's own, and anything else is refused without a question.
  if (origin_of(webkit_web_view_get_uri(view)) != c.origin) {
    webkit_permission_request_deny(request);
    return TRUE;
  }
  if (const auto decided = notification_decision(c.origin)) {
    if (*decided == NotificationDecision::kAllow) {
      webkit_permission_request_allow(request);
    } else {
      webkit_permission_request_deny(request);
    }
    return TRUE;
  }
  const bool prompt_open = !c.waiting.empty();
  c.waiting.push_back(GObjectPtr<WebKitPermissionRequest>::retain(request));
  if (!prompt_open) open_prompt(view);
  return TRUE;
}

// What the page's navigator.permissions.query() reads for notifications
// when the engine asks; without this it says "prompt" for an allowed origin.
gboolean on_query_permission(WebKitWebView*, WebKitPermissionStateQuery* query, gpointer) {
  if (g_strcmp0(webkit_permission_state_query_get_name(query), "notifications") != 0) return FALSE;
  WebKitSecurityOrigin* asking = webkit_permission_state_query_get_security_origin(query);
  const auto text = GCharPtr::adopt(asking ? webkit_security_origin_to_string(asking) : nullptr);
  WebKitPermissionState state = WEBKIT_PERMISSION_STATE_DENIED;
  if (text && consent().origin == text.get()) {
    const auto decided = notification_decision(consent().origin);
    state = !decided                                   ? WEBKIT_PERMISSION_STATE_PROMPT
            : *decided == NotificationDecision::kAllow ? WEBKIT_PERMISSION_STATE_GRANTED
                                                       : WEBKIT_PERMISSION_STATE_DENIED;
  }
  webkit_permission_state_query_finish(query, state);
  return TRUE;
}

// The menu's check item: checking allows, unchecking denies, and the page
// shown is reloaded in a fresh web process, which starts with the new answer.
void on_action_change_state(GSimpleAction*, GVariant* value, gpointer data) {
  decide(g_variant_get_boolean(value) ? NotificationDecision::kAllow : NotificationDecision::kDeny);
  auto* view = static_cast<WebKitWebView*>(data);
  if (origin_of(webkit_web_view_get_uri(view)) == consent().origin) {
    webkit_web_view_terminate_web_process(view);
    webkit_web_view_reload(view);
  }
}

void add_action(WebKitWebView* view) {
  Consent& c = consent();
  GApplication* app = g_application_get_default();
  if (c.action || !app) return;
  const bool allowed = notification_decision(c.origin) == NotificationDecision::kAllow;
  c.action = GObjectPtr<GSimpleAction>::adopt(g_simple_action_new_stateful(
      kAllowNotificationsAction, nullptr, g_variant_new_boolean(allowed)));
  // The view goes with the window, which the application's end outlives.
  g_signal_connect_object(c.action.get(), "change-state", G_CALLBACK(on_action_change_state), view,
                          GConnectFlags(0));
  g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(c.action.get()));
}

}  // namespace

std::optional<NotificationDecision> notification_decision(const std::string& origin) {
  const auto& all = decisions();
  auto it = all.find(origin);
  if (it == all.end()) return std::nullopt;
  return it->second;
}

void add_notification_item(GMenu* app_menu) {
  const int n = g_menu_model_get_n_items(G_MENU_MODEL(app_menu));
  const auto section = GObjectPtr<GMenu>::adopt(g_menu_new());
  const std::string action = std::string("app.") + kAllowNotificationsAction;
  g_menu_append(section.get(), "Allow Notifications", action.c_str());
  g_menu_insert_section(app_menu, n > 0 ? n - 1 : 0, nullptr, G_MENU_MODEL(section.get()));
}

void attach_notification_consent(WebKitWebView* view, const std::string& origin,
                                 const std::string& identifier) {
  Consent& c = consent();
  if (!is_decision_origin(origin)) return;  // a start page of the shell's own
  c.origin = origin;
  c.path = GCharPtr::adopt(
               g_build_filename(g_get_user_data_dir(), identifier.c_str(), kFileName, nullptr))
               .get();
  if (!c.context_connected) {
    c.context_connected = true;
    g_signal_connect(webkit_web_view_get_context(view), "initialize-notification-permissions",
                     G_CALLBACK(on_initialize_permissions), nullptr);
  }
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), nullptr);
  g_signal_connect(view, "query-permission-state", G_CALLBACK(on_query_permission), nullptr);
  add_action(view);
}

}  // namespace kv::gtk

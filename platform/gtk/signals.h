// The toolkit's signals that the program connects to, each with its
// handler's type as GTK, GIO and WebKitGTK document it; connect() checks a
// handler against it at compile time (platform/gtk/gobject_ptr.h).
#pragma once

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "platform/gtk/gobject_ptr.h"

namespace kv::gtk::signal {

// WebKitWebView
inline constexpr Signal<gboolean (*)(WebKitWebView*, WebKitPolicyDecision*,
                                     WebKitPolicyDecisionType, gpointer)>
    kDecidePolicy{"decide-policy"};
inline constexpr Signal<GtkWidget* (*)(WebKitWebView*, WebKitNavigationAction*, gpointer)> kCreate{
    "create"};
inline constexpr Signal<void (*)(WebKitWebView*, WebKitLoadEvent, gpointer)> kLoadChanged{
    "load-changed"};
inline constexpr Signal<gboolean (*)(WebKitWebView*, WebKitLoadEvent, char*, GError*, gpointer)>
    kLoadFailed{"load-failed"};
inline constexpr Signal<gboolean (*)(WebKitWebView*, WebKitPermissionRequest*, gpointer)>
    kPermissionRequest{"permission-request"};
inline constexpr Signal<void (*)(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer)>
    kWebProcessTerminated{"web-process-terminated"};
inline constexpr Signal<gboolean (*)(WebKitWebView*, WebKitNotification*, gpointer)>
    kShowNotification{"show-notification"};

// WebKitNotification
inline constexpr Signal<void (*)(WebKitNotification*, gpointer)> kNotificationClosed{"closed"};

// WebKitFindController
inline constexpr Signal<void (*)(WebKitFindController*, guint, gpointer)> kFoundText{"found-text"};
inline constexpr Signal<void (*)(WebKitFindController*, gpointer)> kFailedToFindText{
    "failed-to-find-text"};
inline constexpr Signal<void (*)(WebKitFindController*, guint, gpointer)> kCountedMatches{
    "counted-matches"};

// WebKitUserContentManager: connect with the message handler's name as detail.
inline constexpr Signal<void (*)(WebKitUserContentManager*, JSCValue*, gpointer)>
    kScriptMessageReceived{"script-message-received"};

// WebKitNetworkSession
inline constexpr Signal<void (*)(WebKitNetworkSession*, WebKitDownload*, gpointer)>
    kDownloadStarted{"download-started"};

// GtkButton
inline constexpr Signal<void (*)(GtkButton*, gpointer)> kClicked{"clicked"};

// GtkSearchEntry
inline constexpr Signal<void (*)(GtkSearchEntry*, gpointer)> kSearchChanged{"search-changed"};
inline constexpr Signal<void (*)(GtkSearchEntry*, gpointer)> kNextMatch{"next-match"};
inline constexpr Signal<void (*)(GtkSearchEntry*, gpointer)> kPreviousMatch{"previous-match"};
inline constexpr Signal<void (*)(GtkSearchEntry*, gpointer)> kStopSearch{"stop-search"};

// GtkEventControllerKey, GtkEventControllerMotion, GtkEventControllerFocus
inline constexpr Signal<gboolean (*)(GtkEventControllerKey*, guint, guint, GdkModifierType,
                                     gpointer)>
    kKeyPressed{"key-pressed"};
inline constexpr Signal<void (*)(GtkEventControllerMotion*, double, double, gpointer)> kMotionEnter{
    "enter"};
inline constexpr Signal<void (*)(GtkEventControllerFocus*, gpointer)> kFocusEnter{"enter"};

// GtkWidget, GtkWindow
inline constexpr Signal<void (*)(GtkWidget*, gpointer)> kDestroy{"destroy"};
inline constexpr Signal<void (*)(GtkWidget*, gpointer)> kRealize{"realize"};
inline constexpr Signal<gboolean (*)(GtkWindow*, gpointer)> kCloseRequest{"close-request"};

// GdkClipboard: another owner, or the same owner's new content.
inline constexpr Signal<void (*)(GdkClipboard*, gpointer)> kClipboardChanged{"changed"};

// GObject: a property changed; connect with the property's name as detail.
inline constexpr Signal<void (*)(GObject*, GParamSpec*, gpointer)> kNotify{"notify"};

// GApplication
inline constexpr Signal<void (*)(GApplication*, gpointer)> kStartup{"startup"};
inline constexpr Signal<void (*)(GApplication*, gpointer)> kActivate{"activate"};
inline constexpr Signal<void (*)(GApplication*, GFile**, gint, const gchar*, gpointer)> kOpen{
    "open"};
inline constexpr Signal<void (*)(GApplication*, gpointer)> kShutdown{"shutdown"};

// GNetworkMonitor
inline constexpr Signal<void (*)(GNetworkMonitor*, gboolean, gpointer)> kNetworkChanged{
    "network-changed"};

// The permission path: requests, the page's queries, the prompt's answer,
// and the stored answers each new web process starts with.
inline constexpr Signal<gboolean (*)(WebKitWebView*, WebKitPermissionStateQuery*, gpointer)>
    kQueryPermissionState{"query-permission-state"};
inline constexpr Signal<void (*)(WebKitWebContext*, gpointer)> kInitializeNotificationPermissions{
    "initialize-notification-permissions"};
G_GNUC_BEGIN_IGNORE_DEPRECATIONS
inline constexpr Signal<void (*)(GtkDialog*, int, gpointer)> kResponse{"response"};
G_GNUC_END_IGNORE_DEPRECATIONS
// GSimpleAction: a stateful action asked to change its state.
inline constexpr Signal<void (*)(GSimpleAction*, GVariant*, gpointer)> kChangeState{"change-state"};
// WebKitUserContentManager, a message to a handler registered with a reply:
// connect with the handler's name as detail; TRUE when the handler answers
// (now or later, through the reply).
inline constexpr Signal<gboolean (*)(WebKitUserContentManager*, JSCValue*,
                                     WebKitScriptMessageReply*, gpointer)>
    kScriptMessageWithReplyReceived{"script-message-with-reply-received"};

// The window's surface and file drags.
inline constexpr Signal<void (*)(GdkSurface*, int, int, gpointer)> kLayout{"layout"};
inline constexpr Signal<GdkDragAction (*)(GtkDropTarget*, double, double, gpointer)> kDropEnter{
    "enter"};
inline constexpr Signal<GdkDragAction (*)(GtkDropTarget*, double, double, gpointer)> kDropMotion{
    "motion"};
inline constexpr Signal<gboolean (*)(GtkDropTarget*, const GValue*, double, double, gpointer)>
    kDrop{"drop"};
inline constexpr Signal<void (*)(GtkDropTarget*, gpointer)> kDropLeave{"leave"};
inline constexpr Signal<gboolean (*)(GtkDropTarget*, GdkDrop*, gpointer)> kDropAccept{"accept"};
// A drag entering the web view, watched without taking it.
inline constexpr Signal<void (*)(GtkDropControllerMotion*, double, double, gpointer)> kDragEntered{
    "enter"};
// WebKitWebView: a file input of the page asks for files.
inline constexpr Signal<gboolean (*)(WebKitWebView*, WebKitFileChooserRequest*, gpointer)>
    kRunFileChooser{"run-file-chooser"};

// Menus: WebKit's context menu about to be shown, and a widget mapped.
inline constexpr Signal<gboolean (*)(WebKitWebView*, WebKitContextMenu*, WebKitHitTestResult*,
                                     gpointer)>
    kContextMenu{"context-menu"};
inline constexpr Signal<void (*)(GtkWidget*, gpointer)> kMap{"map"};

}  // namespace kv::gtk::signal

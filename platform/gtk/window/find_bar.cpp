#include "platform/gtk/window/find_bar.h"

#include <string>
#include <utility>
#include <vector>

#include "base/text_format.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/signals.h"
#include "platform/gtk/translation.h"
#include "shell/window/find_progress.h"

namespace kv::gtk {
namespace {

constexpr const char* kWorld = "kv-find";
constexpr guint32 kOptions = WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;

// The page's scripts run in a world of their own, which pages cannot reach;
// they share the page's document. The world keeps its globals between
// evaluations only while something holds it: WebKitGTK 2.54 forgets those
// of a world that no user script names (2.50 kept them), and the saved
// focus lives there from the bar's opening to its closing.
constexpr const char* kWorldHolder = "null";
//
// Remembers where the page's focus is: the focused element and, in a text
// field, its selection, which the search will move.
constexpr const char* kSaveFocus = R"JS((() => {
  const el = document.activeElement;
  const saved = { el };
  try {
    if (el && typeof el.selectionStart === 'number') {
      saved.field = [el.selectionStart, el.selectionEnd, el.selectionDirection];
    } else if (el && el.isContentEditable && getSelection().rangeCount) {
      saved.range = getSelection().getRangeAt(0).cloneRange();
    }
  } catch (e) {}
  globalThis.kvFindSaved = saved;
  return null;
})())JS";

// A search starts where the page's selection is; without one, at the top.
constexpr const char* kClearSelection = "getSelection().removeAllRanges(); null";

// Puts the focus back where it was, without scrolling away from the match.
constexpr const char* kRestoreFocus = R"JS((() => {
  const saved = globalThis.kvFindSaved;
  delete globalThis.kvFindSaved;
  const el = saved && saved.el;
  if (!el || !el.isConnected || el === document.body) return null;
  el.focus({ preventScroll: true });
  try {
    if (saved.field) {
      el.setSelectionRange(...saved.field);
    } else if (saved.range) {
      getSelection().removeAllRanges();
      getSelection().addRange(saved.range);
    }
  } catch (e) {}
  return null;
})())JS";

}  // namespace

struct FindBar::State {
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;  // weak: null once the view is gone
  GtkWidget* bar = nullptr;       // these three belong to the window's layout
  GtkWidget* entry = nullptr;
  GtkWidget* label = nullptr;
  find::Progress progress;
  std::string searched;  // the text of the latest fresh search
  bool open = false;
  // The web process ended and no page has started since: the engine answers
  // searches as not found and counts never, so nothing is searched.
  bool engine_gone = false;
  // A fresh search waits for the page's selection to be cleared, and for the
  // answers a replaced engine still owes; steps asked for meanwhile follow it.
  bool search_wanted = false;
  unsigned clears_sent = 0;
  unsigned clears_done = 0;
  std::vector<bool> queued_steps;
  GObjectPtr<GCancellable> cancellable = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
  std::vector<SignalConnection> signals;
  // Holds the script world in the view's content manager, from the first
  // opening on.
  GLibPtr<WebKitUserScript, webkit_user_script_unref> world_holder;

  ~State() {
    g_cancellable_cancel(cancellable.get());
    signals.clear();
    if (!view) return;
    if (world_holder) {
      webkit_user_content_manager_remove_script(webkit_web_view_get_user_content_manager(view),
                                                world_holder.get());
    }
    g_object_remove_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&view));
  }
};

namespace {

using Bar = FindBar::State;

WebKitFindController* controller_of(Bar* bar) {
  return webkit_web_view_get_find_controller(bar->view);
}

void run_in_page(Bar* bar, const char* script, GAsyncReadyCallback done) {
  webkit_web_view_evaluate_javascript(bar->view, script, -1, kWorld, nullptr,
                                      bar->cancellable.get(), done, bar);
}

// True when the evaluation was cancelled: the bar is gone.
bool finish_evaluation(GObject* source, GAsyncResult* result) {
  GErrorPtr error;
  GObjectPtr<JSCValue>::adopt(
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, error.out()));
  return error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

void show_progress(Bar* bar) {
  if (!bar->label) return;
  gtk_label_set_text(GTK_LABEL(bar->label), bar->progress.label(shell_words()).c_str());
  if (bar->progress.no_matches()) {
    gtk_widget_add_css_class(bar->entry, "error");
  } else {
    gtk_widget_remove_css_class(bar->entry, "error");
  }
}

std::string entry_text(Bar* bar) {
  const char* text = gtk_editable_get_text(GTK_EDITABLE(bar->entry));
  return text ? text : "";
}

void send_step(Bar* bar, bool forward) {
  WebKitFindController* controller = controller_of(bar);
  if (forward) {
    webkit_find_controller_search_next(controller);
  } else {
    webkit_find_controller_search_previous(controller);
  }
  bar->progress.sent(forward ? find::Request::kNext : find::Request::kPrevious);
  // The page may have changed since the last count.
  webkit_find_controller_count_matches(controller, bar->searched.c_str(), kOptions,
                                       find::kMatchLimit);
  bar->progress.sent(find::Request::kCount);
}

// Sends the fresh search and the steps that wait, once nothing holds them.
void send_waiting(Bar* bar) {
  if (!bar->view || !bar->open || bar->engine_gone || bar->clears_done != bar->clears_sent ||
      !bar->progress.may_send()) {
    return;
  }
  if (std::exchange(bar->search_wanted, false)) {
    webkit_find_controller_search(controller_of(bar), bar->searched.c_str(), kOptions,
                                  find::kMatchLimit);
    bar->progress.sent(find::Request::kFirst);
  }
  for (bool forward : std::exchange(bar->queued_steps, {})) send_step(bar, forward);
}

void on_selection_cleared(GObject* source, GAsyncResult* result, gpointer data) {
  if (finish_evaluation(source, result)) return;
  auto* bar = static_cast<Bar*>(data);
  ++bar->clears_done;
  send_waiting(bar);
}

// Searches the bar's text afresh, from the top of the page.
void search_afresh(Bar* bar) {
  bar->progress.restart();
  bar->queued_steps.clear();
  bar->searched = entry_text(bar);
  bar->search_wanted = !bar->searched.empty();
  if (bar->searched.empty()) {
    webkit_find_controller_search_finish(controller_of(bar));
  } else {
    ++bar->clears_sent;
    run_in_page(bar, kClearSelection, on_selection_cleared);
  }
  show_progress(bar);
}

void step(Bar* bar, bool forward) {
  if (entry_text(bar) != bar->searched || bar->progress.no_matches()) {
    search_afresh(bar);
  } else if (bar->searched.empty()) {
    return;
  } else if (bar->search_wanted || !bar->progress.may_send()) {
    bar->queued_steps.push_back(forward);
  } else {
    send_step(bar, forward);
  }
}

// Closes the bar and clears the highlights; the focus goes back to the page,
// to the element it was in when `restore` (not after a new page).
void close(Bar* bar, bool restore) {
  if (!bar->open) return;
  bar->open = false;
  // The engine still answers what is pending (WebKitGTK 2.50 drops nothing
  // on search_finish); those answers are dropped as the earlier search's.
  bar->progress.restart();
  bar->search_wanted = false;
  bar->queued_steps.clear();
  GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(bar->window));
  const bool focus_in_bar = focus && gtk_widget_is_ancestor(focus, bar->bar);
  gtk_search_bar_set_search_mode(GTK_SEARCH_BAR(bar->bar), FALSE);
  show_progress(bar);
  if (!bar->view) return;
  webkit_find_controller_search_finish(controller_of(bar));
  if (restore || focus_in_bar) gtk_widget_grab_focus(GTK_WIDGET(bar->view));
  if (restore) run_in_page(bar, kRestoreFocus, nullptr);
}

void on_search_changed(GtkSearchEntry*, gpointer data) {
  auto* bar = static_cast<Bar*>(data);
  if (bar->open && bar->view) search_afresh(bar);
}
void on_next_match(GtkSearchEntry*, gpointer data) {
  step(static_cast<Bar*>(data), true);
}
void on_previous_match(GtkSearchEntry*, gpointer data) {
  step(static_cast<Bar*>(data), false);
}
void on_stop_search(GtkSearchEntry*, gpointer data) {
  close(static_cast<Bar*>(data), true);
}
void on_next_clicked(GtkButton*, gpointer data) {
  step(static_cast<Bar*>(data), true);
}
void on_previous_clicked(GtkButton*, gpointer data) {
  step(static_cast<Bar*>(data), false);
}

// Return and Shift+Return step through the matches.
gboolean on_entry_key(GtkEventControllerKey*, guint keyval, guint, GdkModifierType state,
                      gpointer data) {
  if (keyval != GDK_KEY_Return && keyval != GDK_KEY_KP_Enter && keyval != GDK_KEY_ISO_Enter) {
    return FALSE;
  }
  step(static_cast<Bar*>(data), (state & GDK_SHIFT_MASK) == 0);
  return TRUE;
}

// The bar's own close button.
void on_search_mode(GObject* search_bar, GParamSpec*, gpointer data) {
  if (!gtk_search_bar_get_search_mode(GTK_SEARCH_BAR(search_bar))) {
    close(static_cast<Bar*>(data), true);
  }
}

// Each answer may be the last one a replaced engine owed.
void on_found(WebKitFindController*, guint count, gpointer data) {
  auto* bar = static_cast<Bar*>(data);
  bar->progress.found(count);
  show_progress(bar);
  send_waiting(bar);
}
void on_not_found(WebKitFindController*, gpointer data) {
  auto* bar = static_cast<Bar*>(data);
  bar->progress.not_found();
  show_progress(bar);
  send_waiting(bar);
}
void on_counted(WebKitFindController*, guint count, gpointer data) {
  auto* bar = static_cast<Bar*>(data);
  bar->progress.counted(count);
  show_progress(bar);
  send_waiting(bar);
}

// A new page closes the bar at its start, and again at its commit if the bar
// was opened meanwhile: its matches were the old page's. A page that starts
// or commits has a web process (after a crash, a new one). From the commit
// on the page may be in another process than the one the pending requests
// went to, which answers them later, maybe after the new one's answers.
void page_loading(Bar* bar, bool committed) {
  bar->engine_gone = false;
  if (committed) bar->progress.engine_replaced();
  close(bar, false);
}

// The web process ended, and with it the page: WebKit has already answered
// what was pending (as not found, or 0 matches), and until a new page starts
// it answers searches as not found and counts never. The window loads the
// page again, which would close the bar in any case.
void engine_ended(Bar* bar) {
  bar->progress.abandon();
  bar->engine_gone = true;
  close(bar, false);
  show_progress(bar);
}

void set_accessible_label(GtkWidget* widget, const char* label) {
  gtk_accessible_update_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL, label, -1);
}

// An icon alone names nothing: GTK 4.8 reads such a button as "GtkImage"
// and 4.18 by its tooltip, shortcut included. `name` is what both read; the
// tooltip adds the shortcut as GTK writes it in the user's language
// ("Strg+G").
GtkWidget* icon_button(const char* icon, const char* name, guint key, GdkModifierType modifiers,
                       void (*clicked)(GtkButton*, gpointer), Bar* bar) {
  GtkWidget* button = gtk_button_new_from_icon_name(icon);
  const GCharPtr keys = GCharPtr::adopt(gtk_accelerator_get_label(key, modifiers));
  const std::string tooltip = std::string(name) + " (" + keys.get() + ")";
  gtk_widget_set_tooltip_text(button, tooltip.c_str());
  set_accessible_label(button, name);
  gtk_widget_set_focus_on_click(button, FALSE);
  bar->signals.push_back(connect(button, signal::kClicked, clicked, bar));
  return button;
}

// The search bar's own close button, which GTK gives no name: the one
// button outside the bar's row.
void name_close_button(GtkWidget* widget, GtkWidget* row) {
  if (widget == row) return;
  if (GTK_IS_BUTTON(widget)) {
    set_accessible_label(widget, tr(N_("Close")));
    return;
  }
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child;
       child = gtk_widget_get_next_sibling(child)) {
    name_close_button(child, row);
  }
}

// Built on first use: most runs never search.
void build(Bar* bar) {
  bar->world_holder =
      GLibPtr<WebKitUserScript, webkit_user_script_unref>::adopt(webkit_user_script_new_for_world(
          kWorldHolder, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
          WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, kWorld, nullptr, nullptr));
  webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(bar->view),
                                         bar->world_holder.get());
  bar->entry = gtk_search_entry_new();
  g_object_set(bar->entry, "placeholder-text", tr(N_("Find in page")), nullptr);
  // A placeholder is no name: GTK 4.8 reads the entry as "GtkSearchEntry",
  // 4.18 as nothing.
  set_accessible_label(bar->entry, tr(N_("Find in page")));
  gtk_widget_set_size_request(bar->entry, 280, -1);
  bar->label = gtk_label_new("");
  gtk_widget_add_css_class(bar->label, "dim-label");

  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  gtk_box_append(GTK_BOX(row), bar->entry);
  gtk_box_append(GTK_BOX(row),
                 icon_button("go-up-symbolic", tr(N_("Previous match")), GDK_KEY_g,
                             static_cast<GdkModifierType>(GDK_SHIFT_MASK | GDK_CONTROL_MASK),
                             &on_previous_clicked, bar));
  gtk_box_append(GTK_BOX(row), icon_button("go-down-symbolic", tr(N_("Next match")), GDK_KEY_g,
                                           GDK_CONTROL_MASK, &on_next_clicked, bar));
  gtk_box_append(GTK_BOX(row), bar->label);

  bar->bar = gtk_search_bar_new();
  gtk_search_bar_set_child(GTK_SEARCH_BAR(bar->bar), row);
  gtk_search_bar_set_show_close_button(GTK_SEARCH_BAR(bar->bar), TRUE);
  name_close_button(bar->bar, row);
  set_accessible_label(bar->bar, tr(N_("Find in page")));
  GtkWidget* view = GTK_WIDGET(bar->view);
  gtk_box_insert_child_after(GTK_BOX(gtk_widget_get_parent(view)), bar->bar,
                             gtk_widget_get_prev_sibling(view));

  GtkEventController* keys = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  bar->signals.push_back(connect(keys, signal::kKeyPressed, &on_entry_key, bar));
  gtk_widget_add_controller(bar->entry, keys);

  bar->signals.push_back(connect(bar->entry, signal::kSearchChanged, &on_search_changed, bar));
  bar->signals.push_back(connect(bar->entry, signal::kNextMatch, &on_next_match, bar));
  bar->signals.push_back(connect(bar->entry, signal::kPreviousMatch, &on_previous_match, bar));
  bar->signals.push_back(connect(bar->entry, signal::kStopSearch, &on_stop_search, bar));
  bar->signals.push_back(
      connect(bar->bar, signal::kNotify, &on_search_mode, bar, "search-mode-enabled"));
  WebKitFindController* controller = controller_of(bar);
  bar->signals.push_back(connect(controller, signal::kFoundText, &on_found, bar));
  bar->signals.push_back(connect(controller, signal::kFailedToFindText, &on_not_found, bar));
  bar->signals.push_back(connect(controller, signal::kCountedMatches, &on_counted, bar));
}

}  // namespace

FindBar::FindBar(GtkWindow* window, WebKitWebView* view, PageLifecycle& page)
    : state_(std::make_unique<State>()) {
  Bar* bar = state_.get();
  bar->window = window;
  bar->view = view;
  g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&bar->view));
  // From the start, built or not: whether the engine is there at all. The
  // page outlives the bar, and tells it nothing once the window is gone.
  page.observe([bar](PageEvent event, const PageState&) {
    switch (event) {
      case PageEvent::kLeaving:
      case PageEvent::kCommitted:
        page_loading(bar, event == PageEvent::kCommitted);
        break;
      case PageEvent::kProcessEnded:
        engine_ended(bar);
        break;
      case PageEvent::kFinished:
        break;
    }
  });
}

FindBar::~FindBar() = default;

void FindBar::open() {
  Bar* bar = state_.get();
  // No page to search while the web process is gone.
  if (!bar->view || bar->engine_gone) return;
  if (!bar->bar) build(bar);
  if (!bar->open) {
    bar->open = true;
    run_in_page(bar, kSaveFocus, nullptr);
    gtk_search_bar_set_search_mode(GTK_SEARCH_BAR(bar->bar), TRUE);
    if (!entry_text(bar).empty()) search_afresh(bar);
  }
  gtk_widget_grab_focus(bar->entry);
  gtk_editable_select_region(GTK_EDITABLE(bar->entry), 0, -1);
}

void FindBar::find_again(bool forward) {
  Bar* bar = state_.get();
  if (!bar->view || bar->engine_gone) return;
  if (!bar->open) {
    open();
  } else {
    step(bar, forward);
  }
}

}  // namespace kv::gtk

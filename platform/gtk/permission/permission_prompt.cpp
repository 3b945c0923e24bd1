/*
 * Turns a modal message dialog into one PromptAnswer. A heap-allocated Prompt is the data of both
 * signal handlers: the response handler answers and destroys the dialog, and the destroy handler,
 * which that same step sets off, answers as dismissed if nothing has yet and frees the Prompt.
 */
#include "platform/gtk/permission/permission_prompt.h"

#include <memory>
#include <utility>

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/signals.h"

namespace kv::gtk {
namespace {

// Lives as long as the dialog: the answer is given once, by a button or by
// the dialog's end.
struct Prompt {
  std::function<void(PromptAnswer)> answered;
  SignalConnection response, destroy;

  void answer(PromptAnswer answer) {
    // The callback is emptied before it is called, so the destroy that follows a button's answer
    // finds nothing left to call.
    if (auto done = std::exchange(answered, nullptr)) done(answer);
  }
};

G_GNUC_BEGIN_IGNORE_DEPRECATIONS
void on_response(GtkDialog* dialog, int response, gpointer data) {
  auto* prompt = static_cast<Prompt*>(data);
  // Escape or the window's close button arrives as another response code and counts as dismissed,
  // not as a refusal.
  prompt->answer(response == GTK_RESPONSE_ACCEPT   ? PromptAnswer::kAllow
                 : response == GTK_RESPONSE_REJECT ? PromptAnswer::kDeny
                                                   : PromptAnswer::kDismissed);
  // This runs on_destroy, which frees `prompt`: do not touch it afterwards.
  gtk_window_destroy(GTK_WINDOW(dialog));
}
G_GNUC_END_IGNORE_DEPRECATIONS

void on_destroy(GtkWidget*, gpointer data) {
  std::unique_ptr<Prompt> prompt(static_cast<Prompt*>(data));
  // A dialog destroyed with its window, unanswered.
  prompt->answer(PromptAnswer::kDismissed);
  prompt->response.disconnect();
  prompt->destroy.disconnect();
}

}  // namespace

void ask_permission(GtkWindow* parent, const PromptText& text,
                    std::function<void(PromptAnswer)> answered) {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  GtkWidget* dialog = gtk_message_dialog_new(
      parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", text.message.c_str());
  gtk_dialog_add_buttons(GTK_DIALOG(dialog), text.deny.c_str(), GTK_RESPONSE_REJECT,
                         text.allow.c_str(), GTK_RESPONSE_ACCEPT, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_REJECT);
  G_GNUC_END_IGNORE_DEPRECATIONS
  gtk_window_set_title(GTK_WINDOW(dialog), text.title.c_str());
  // Owned by the dialog from here on; on_destroy deletes it.
  auto* prompt = new Prompt{std::move(answered), {}, {}};
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  prompt->response = connect(GTK_DIALOG(dialog), signal::kResponse, &on_response, prompt);
  G_GNUC_END_IGNORE_DEPRECATIONS
  prompt->destroy = connect(dialog, signal::kDestroy, &on_destroy, prompt);
  gtk_window_present(GTK_WINDOW(dialog));
}

}  // namespace kv::gtk

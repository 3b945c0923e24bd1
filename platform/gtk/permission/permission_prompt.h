// The one prompt that asks the user to let a page have something: modal on
// the window, naming who asks and what for, with the refusal as the default
// so that a stray Return grants nothing.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

namespace kv::gtk {

struct PromptText {
  std::string title;    // the dialog's title ("Notifications")
  std::string message;  // "<origin> wants to …"
  std::string deny;     // mnemonic label of the default button ("_Don't Allow")
  std::string allow;    // "_Allow"
};

enum class PromptAnswer {
  kAllow,
  kDeny,
  kDismissed,  // closed without a button (Escape, the window going)
};

// Shows the prompt on `parent` and calls `answered` once, on the main thread.
void ask_permission(GtkWindow* parent, const PromptText& text,
                    std::function<void(PromptAnswer)> answered);

}  // namespace kv::gtk

// The user's notification answers as the program keeps them: read once
// from the data folder, replayed to each new web process, and written back
// whole, off the main thread, each time the user answers.
#pragma once

#include <webkit/webkit.h>

#include <functional>
#include <optional>
#include <string>

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/stored_files.h"
#include "shell/desktop/notification_decisions.h"

namespace kv::gtk {

class DecisionStore {
 public:
  // Answers kept in the file at `path`, whose first line is `header`;
  // `context` gets them at the start of each web process.
  DecisionStore(std::string path, std::string header, WebKitWebContext* context);
  ~DecisionStore();
  DecisionStore(const DecisionStore&) = delete;
  DecisionStore& operator=(const DecisionStore&) = delete;

  std::optional<NotificationDecision> decision(const std::string& origin);

  // Takes the user's answer and writes the file. An answer that cannot be
  // written is reported on standard error and undone, so that what the
  // program goes by is always what the next start reads; `changed` runs
  // either way, and `kept` once the write is done: true when the answer is
  // on disk, false when it was undone (decision() then says what holds).
  void decide(const std::string& origin, NotificationDecision decision,
              std::function<void(bool kept)> kept = nullptr);

  // Runs after every change, also after an answer was undone.
  void on_changed(std::function<void()> changed) { changed_ = std::move(changed); }

 private:
  const NotificationDecisions& decisions();
  void on_written(const Result<void>& written);
  static void on_initialize_permissions(WebKitWebContext* context, gpointer self);

  QueuedFile file_;
  std::string header_;
  std::optional<NotificationDecisions> decisions_;  // read on first use
  std::function<void()> changed_;
  SignalConnection context_signal_;
};

}  // namespace kv::gtk

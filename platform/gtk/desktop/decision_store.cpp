#include "platform/gtk/desktop/decision_store.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "platform/gtk/signals.h"
#include "platform/gtk/stored_files.h"

namespace kv::gtk {
namespace {

NotificationDecisions read_decisions(const std::string& path) {
  const auto text = read_small_file(path, kMaxNotificationDecisionsFile);
  auto parsed = text ? parse_notification_decisions(*text) : std::nullopt;
  return parsed ? std::move(*parsed) : NotificationDecisions{};
}

}  // namespace

DecisionStore::DecisionStore(std::string path, WebKitWebContext* context)
    : path_(std::move(path)), alive_(std::make_shared<DecisionStore*>(this)) {
  if (context) {
    context_signal_ = connect(context, signal::kInitializeNotificationPermissions,
                              &DecisionStore::on_initialize_permissions, this);
  }
}

DecisionStore::~DecisionStore() {
  *alive_ = nullptr;
}

const NotificationDecisions& DecisionStore::decisions() {
  if (!decisions_) decisions_ = read_decisions(path_);
  return *decisions_;
}

std::optional<NotificationDecision> DecisionStore::decision(const std::string& origin) {
  const auto& all = decisions();
  auto it = all.find(origin);
  if (it == all.end()) return std::nullopt;
  return it->second;
}

void DecisionStore::decide(const std::string& origin, NotificationDecision decision,
                           std::function<void()> saved) {
  decisions();
  (*decisions_)[origin] = decision;
  queued_ = serialize_notification_decisions(*decisions_);
  if (saved) queued_waiters_.push_back(std::move(saved));
  if (!writing_) write_next();
  if (changed_) changed_();
}

void DecisionStore::write_next() {
  if (!queued_) return;
  writing_ = true;
  std::string text = std::move(*queued_);
  queued_.reset();
  auto waiters = std::move(queued_waiters_);
  queued_waiters_.clear();
  replace_file_in_thread(
      path_, std::move(text), [alive = alive_, waiters = std::move(waiters)](Result<void> written) {
        DecisionStore* self = *alive;
        if (!self) return;
        self->writing_ = false;
        if (written) {
          for (const auto& saved : waiters) saved();
          self->write_next();
          return;
        }
        std::fprintf(stderr, "kestrovane: could not save the notification decision to %s: %s\n",
                     self->path_.c_str(), written.error().message.c_str());
        // What the file holds is what the next start goes by: so does this one.
        self->queued_.reset();
        self->queued_waiters_.clear();
        self->decisions_ = read_decisions(self->path_);
        if (self->changed_) self->changed_();
      });
}

// Each new web process asks for the answers it starts with.
void DecisionStore::on_initialize_permissions(WebKitWebContext* context, gpointer data) {
  auto* self = static_cast<DecisionStore*>(data);
  using OriginPtr = GLibPtr<WebKitSecurityOrigin, webkit_security_origin_unref>;
  std::vector<OriginPtr> origins;
  GList* allowed = nullptr;
  GList* denied = nullptr;
  for (const auto& [origin, decision] : self->decisions()) {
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

}  // namespace kv::gtk

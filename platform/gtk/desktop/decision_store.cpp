/*
 * Keeps notification answers in a map that is filled from the file on first use and then serves
 * lookups, new answers and the lists handed to WebKit. An answer changes the map first and is then
 * queued for writing, so lookups see it before it is on disk. If the write fails, the map is read
 * back from the file and the change listener runs again.
 */
#include "platform/gtk/desktop/decision_store.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "platform/gtk/signals.h"
#include "platform/gtk/stored_files.h"

namespace kv::gtk {
namespace {

NotificationDecisions read_decisions(const std::string& path, std::string_view header) {
  const auto text = read_small_file(path, kMaxNotificationDecisionsFile);
  // A file that cannot be read and one that does not parse under this header both end as an empty
  // map, so no origin has an answer.
  auto parsed = text ? parse_notification_decisions(*text, header) : std::nullopt;
  return parsed ? std::move(*parsed) : NotificationDecisions{};
}

}  // namespace

DecisionStore::DecisionStore(std::string path, std::string header, WebKitWebContext* context)
    : file_(std::move(path), [this](const Result<void>& written) { on_written(written); }),
      header_(std::move(header)) {
  if (context) {
    context_signal_ = connect(context, signal::kInitializeNotificationPermissions,
                              &DecisionStore::on_initialize_permissions, this);
  }
}

DecisionStore::~DecisionStore() = default;

const NotificationDecisions& DecisionStore::decisions() {
  if (!decisions_) decisions_ = read_decisions(file_.path(), header_);
  return *decisions_;
}

std::optional<NotificationDecision> DecisionStore::decision(const std::string& origin) {
  const auto& all = decisions();
  auto it = all.find(origin);
  if (it == all.end()) return std::nullopt;
  return it->second;
}

void DecisionStore::decide(const std::string& origin, NotificationDecision decision,
                           std::function<void(bool kept)> kept) {
  // Called for its loading: the map must exist before the next line dereferences it, and must hold
  // the earlier answers, because the whole map is written back.
  decisions();
  (*decisions_)[origin] = decision;
  file_.write(serialize_notification_decisions(*decisions_, header_), std::move(kept));
  if (changed_) changed_();
}

void DecisionStore::on_written(const Result<void>& written) {
  if (written) return;
  std::fprintf(stderr, "kestrovane: could not save the notification decision to %s: %s\n",
               file_.path().c_str(), written.error().message.c_str());
  // What the file holds is what the next start goes by: so does this one.
  // Answers given since are undone with it, and their callers hear so once
  // the store says what holds.
  decisions_ = read_decisions(file_.path(), header_);
  if (changed_) changed_();
  file_.drop_queued();
}

// Each new web process asks for the answers it starts with.
void DecisionStore::on_initialize_permissions(WebKitWebContext* context, gpointer data) {
  auto* self = static_cast<DecisionStore*>(data);
  using OriginPtr = GLibPtr<WebKitSecurityOrigin, webkit_security_origin_unref>;
  // Owns the origins while the two lists only borrow their pointers, so it must outlive the WebKit
  // call; g_list_free below releases just the list nodes.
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

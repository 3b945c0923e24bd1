#include "platform/gtk/desktop/spelling.h"

#include <enchant.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "base/text_format.h"
#include "platform/gtk/signals.h"
#include "platform/gtk/stored_files.h"
#include "platform/gtk/translation.h"

namespace kv::gtk {
namespace {

constexpr const char* kLanguageActionPrefix = "spelling-language-";

void add_tag(const char* tag, const char*, const char*, const char*, void* data) {
  static_cast<std::vector<std::string>*>(data)->emplace_back(tag);
}

}  // namespace

// What the worker thread learns: the installed dictionaries, named, and the
// stored choice.
struct Spelling::Found {
  AliveGuard<Spelling>::Handle owner;
  std::string path;
  std::string header;
  std::string display_language;  // the menu's language, which names them
  std::vector<std::string> installed;
  std::vector<SpellingLanguageItem> items;
  std::optional<SpellingChoice> stored;
};

namespace {

// Off the main thread: asking for the installed dictionaries loads every
// spelling back end, and the choice is on disk.
void find(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* found = static_cast<Spelling::Found*>(data);
  if (EnchantBroker* broker = enchant_broker_init()) {
    enchant_broker_list_dicts(broker, add_tag, &found->installed);
    enchant_broker_free(broker);
  }
  found->items = spelling_language_items(found->installed, found->display_language);
  // A missing, unreadable or damaged file is no choice: the locale's default.
  if (auto text = read_small_file(found->path, kMaxSpellingChoiceFile)) {
    found->stored = parse_spelling_choice(*text, found->header);
  }
  g_task_return_boolean(task, TRUE);
}

}  // namespace

Spelling::Spelling(GtkApplication* app, WebKitWebContext* context, std::string path,
                   std::string header)
    : app_(app),
      context_(context),
      file_(std::move(path),
            [](const Result<void>& written) {
              if (!written) {
                std::fprintf(stderr, "kestrovane: the spelling choice could not be kept: %s\n",
                             written.error().message.c_str());
              }
            }),
      header_(std::move(header)),
      menu_(GObjectPtr<GMenu>::adopt(g_menu_new())),
      languages_menu_(GObjectPtr<GMenu>::adopt(g_menu_new())) {
  const auto checking = GObjectPtr<GMenu>::adopt(g_menu_new());
  const std::string action = std::string("app.") + kCheckSpellingAction;
  g_menu_append(checking.get(), tr(N_("Check Spelling")), action.c_str());
  g_menu_append_section(menu_.get(), nullptr, G_MENU_MODEL(checking.get()));
  g_menu_append_section(menu_.get(), nullptr, G_MENU_MODEL(languages_menu_.get()));
}

Spelling::~Spelling() {
  for (auto& connection : signals_) connection.disconnect();
  if (!app_) return;
  if (check_action_) g_action_map_remove_action(G_ACTION_MAP(app_), kCheckSpellingAction);
  for (const auto& action : language_actions_) {
    g_action_map_remove_action(G_ACTION_MAP(app_), g_action_get_name(G_ACTION(action.get())));
  }
}

void Spelling::start() {
  if (started_) return;
  started_ = true;
  for (const char* const* name = g_get_language_names(); *name; ++name) {
    locale_names_.emplace_back(*name);
  }
  // The task's reply may come after the application is gone.
  auto* found = new Found{.owner = alive_.handle(),
                          .path = file_.path(),
                          .header = header_,
                          .display_language = words_language(),
                          .installed = {},
                          .items = {},
                          .stored = std::nullopt};
  const auto task = GObjectPtr<GTask>::adopt(g_task_new(nullptr, nullptr, on_found, nullptr));
  g_task_set_task_data(task.get(), found, [](gpointer data) { delete static_cast<Found*>(data); });
  g_task_run_in_thread(task.get(), find);
}

void Spelling::on_found(GObject*, GAsyncResult* result, gpointer) {
  auto* found = static_cast<Found*>(g_task_get_task_data(G_TASK(result)));
  Spelling* self = found->owner.get();
  if (!self) return;
  self->take(std::move(*found));
}

void Spelling::take(Found found) {
  installed_ = std::move(found.installed);
  items_ = std::move(found.items);
  stored_ = std::move(found.stored);
  state_ = effective_spelling(stored_, installed_, locale_names_);
  apply();
  if (!app_) return;

  check_action_ = GObjectPtr<GSimpleAction>::adopt(g_simple_action_new_stateful(
      kCheckSpellingAction, nullptr, g_variant_new_boolean(state_.enabled)));
  // With no dictionary there is nothing to check with.
  g_simple_action_set_enabled(check_action_.get(), !state_.languages.empty());
  signals_.push_back(connect(check_action_.get(), signal::kChangeState, &on_check_spelling, this));
  g_action_map_add_action(G_ACTION_MAP(app_), G_ACTION(check_action_.get()));

  // Several languages can be on at once, so each is a check item of its
  // own: a boolean action without a target. A string action with targets
  // would be a radio group, one language at a time.
  for (std::size_t i = 0; i < items_.size(); ++i) {
    const std::string name = kLanguageActionPrefix + std::to_string(i);
    auto action = GObjectPtr<GSimpleAction>::adopt(
        g_simple_action_new_stateful(name.c_str(), nullptr, g_variant_new_boolean(FALSE)));
    signals_.push_back(connect(action.get(), signal::kChangeState, &on_language, this));
    g_action_map_add_action(G_ACTION_MAP(app_), G_ACTION(action.get()));
    language_actions_.push_back(std::move(action));
    g_menu_append(languages_menu_.get(), items_[i].title.c_str(), ("app." + name).c_str());
  }
  show_state();
}

void Spelling::apply() {
  if (!state_.languages.empty()) {
    std::vector<const char*> list;
    for (const auto& tag : state_.languages) list.push_back(tag.c_str());
    list.push_back(nullptr);
    webkit_web_context_set_spell_checking_languages(context_, list.data());
  }
  // Off and on again when the languages change: switching it on marks the
  // open pages' words anew with the new dictionaries.
  webkit_web_context_set_spell_checking_enabled(context_, FALSE);
  if (state_.enabled) webkit_web_context_set_spell_checking_enabled(context_, TRUE);
}

void Spelling::show_state() {
  if (check_action_) {
    g_simple_action_set_state(check_action_.get(), g_variant_new_boolean(state_.enabled));
  }
  for (std::size_t i = 0; i < language_actions_.size(); ++i) {
    bool on = false;
    for (const auto& tag : state_.languages) on = on || tag == items_[i].tag;
    g_simple_action_set_state(language_actions_[i].get(), g_variant_new_boolean(on));
  }
}

void Spelling::choose(const SpellingChoice& choice) {
  stored_ = choice;
  state_ = effective_spelling(stored_, installed_, locale_names_);
  apply();
  file_.write(serialize_spelling_choice(choice, header_));
}

void Spelling::on_check_spelling(GSimpleAction*, GVariant* value, gpointer data) {
  auto* self = static_cast<Spelling*>(data);
  if (auto choice = with_checking(self->state_, g_variant_get_boolean(value))) {
    self->choose(*choice);
  }
  self->show_state();
}

void Spelling::on_language(GSimpleAction* action, GVariant* value, gpointer data) {
  auto* self = static_cast<Spelling*>(data);
  for (std::size_t i = 0; i < self->language_actions_.size(); ++i) {
    if (self->language_actions_[i].get() != action) continue;
    // Unchecking the last language is refused: the item stays checked.
    if (auto choice =
            with_language(self->state_, self->items_[i].tag, g_variant_get_boolean(value))) {
      self->choose(*choice);
    }
  }
  self->show_state();
}

}  // namespace kv::gtk

#include "platform/gtk/desktop/spelling.h"

#include <enchant.h>

#include <string>
#include <vector>

#include "platform/gtk/gobject_ptr.h"
#include "shell/desktop/spelling_languages.h"

namespace kv::gtk {
namespace {

struct Languages {
  WebKitWebContext* context = nullptr;  // the process's default context
  std::vector<std::string> locale_names;
  std::vector<std::string> chosen;
};

void add_tag(const char* tag, const char*, const char*, const char*, void* data) {
  static_cast<std::vector<std::string>*>(data)->emplace_back(tag);
}

// Off the main thread: asking for the installed dictionaries loads every
// spelling back end.
void choose_languages(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* languages = static_cast<Languages*>(data);
  std::vector<std::string> installed;
  if (EnchantBroker* broker = enchant_broker_init()) {
    enchant_broker_list_dicts(broker, add_tag, &installed);
    enchant_broker_free(broker);
  }
  languages->chosen = spelling_languages(languages->locale_names, installed);
  g_task_return_boolean(task, TRUE);
}

void on_languages_chosen(GObject*, GAsyncResult*, gpointer data) {
  const auto* languages = static_cast<const Languages*>(data);
  if (languages->chosen.empty()) return;  // no dictionary: no marks, no warnings
  std::vector<const char*> list;
  for (const auto& tag : languages->chosen) list.push_back(tag.c_str());
  list.push_back(nullptr);
  webkit_web_context_set_spell_checking_languages(languages->context, list.data());
  webkit_web_context_set_spell_checking_enabled(languages->context, TRUE);
}

}  // namespace

void start_spell_checking(WebKitWebContext* context) {
  auto* languages = new Languages;
  languages->context = context;
  for (const char* const* name = g_get_language_names(); *name; ++name) {
    languages->locale_names.emplace_back(*name);
  }
  const auto task =
      GObjectPtr<GTask>::adopt(g_task_new(nullptr, nullptr, on_languages_chosen, languages));
  g_task_set_task_data(task.get(), languages,
                       [](gpointer data) { delete static_cast<Languages*>(data); });
  g_task_run_in_thread(task.get(), choose_languages);
}

}  // namespace kv::gtk

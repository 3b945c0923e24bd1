// Spell checking in the pages' text fields, in the languages the user chose
// in Edit ▸ Spelling (by default the locale's, when a dictionary for it is
// installed); WebKit marks the words and offers its suggestions in the
// context menu. Without a dictionary it stays off.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/gtk/alive.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/stored_files.h"
#include "shell/desktop/spelling_choice.h"
#include "shell/desktop/spelling_names.h"

namespace kv::gtk {

// The application action behind Edit ▸ Spelling ▸ Check Spelling.
inline constexpr const char* kCheckSpellingAction = "check-spelling";

class Spelling {
 public:
  // Checks spelling in `context`, keeps the user's choice in the file at
  // `path` (whose first line is `header`), and adds its menu's actions to
  // `app` (which may be null).
  Spelling(GtkApplication* app, WebKitWebContext* context, std::string path, std::string header);
  ~Spelling();
  Spelling(const Spelling&) = delete;
  Spelling& operator=(const Spelling&) = delete;

  // The Spelling submenu: "Check Spelling", then one check item per
  // installed dictionary once start() has learnt them. Until then its item
  // has no action and shows as unavailable.
  GMenuModel* menu() const { return G_MENU_MODEL(menu_.get()); }

  // Reads the stored choice and asks which dictionaries are installed, on a
  // worker thread, then turns spell checking on. Loading a dictionary takes
  // long enough to hold up a first paint: call it once the first page has
  // loaded. Later calls do nothing.
  void start();

  // What start() learns on its worker thread.
  struct Found;

 private:
  static void on_found(GObject*, GAsyncResult* result, gpointer);
  void take(Found found);
  void apply();
  void show_state();
  void choose(const SpellingChoice& choice);
  static void on_check_spelling(GSimpleAction* action, GVariant* value, gpointer self);
  static void on_language(GSimpleAction* action, GVariant* value, gpointer self);

  GtkApplication* app_;
  WebKitWebContext* context_;
  QueuedFile file_;
  std::string header_;
  GObjectPtr<GMenu> menu_;
  GObjectPtr<GMenu> languages_menu_;
  bool started_ = false;
  std::vector<std::string> installed_;
  std::vector<std::string> locale_names_;
  std::optional<SpellingChoice> stored_;
  SpellingState state_;
  GObjectPtr<GSimpleAction> check_action_;
  // One boolean action per dictionary, in the order of `items_`.
  std::vector<SpellingLanguageItem> items_;
  std::vector<GObjectPtr<GSimpleAction>> language_actions_;
  std::vector<SignalConnection> signals_;
  // The worker thread's reply that arrives after this is gone.
  AliveGuard<Spelling> alive_{this};
};

}  // namespace kv::gtk

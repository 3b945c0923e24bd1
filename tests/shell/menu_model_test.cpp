#include "shell/window/menu_model.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

namespace kv::menu {
namespace {

// One row of the menu as the user sees it; a separator has kind nullopt and
// a submenu item (Services) has is_submenu set.
struct Row {
  std::optional<PredefinedKind> kind;
  std::string title;
  std::optional<Shortcut> shortcut;
  std::string action;
  bool is_submenu = false;
};

constexpr uint8_t kCmd = kCommand;

Row item(PredefinedKind kind, std::string title, std::optional<Shortcut> shortcut,
         std::string action) {
  return Row{kind, std::move(title), std::move(shortcut), std::move(action), false};
}
Row sep() {
  return Row{};
}

struct Expected {
  std::string title;
  std::vector<Row> rows;
};

std::vector<Expected> expected_menu() {
  using K = PredefinedKind;
  return {
      {"Kestrovane",
       {item(K::kAbout, "About Kestrovane", std::nullopt, ""), sep(),
        Row{std::nullopt, "Services", std::nullopt, "", true}, sep(),
        item(K::kHide, "Hide Kestrovane", Shortcut{"h", kCmd}, "hide:"),
        item(K::kHideOthers, "Hide Others", Shortcut{"h", kOption | kCmd},
             "hideOtherApplications:"),
        sep(), item(K::kQuit, "Quit Kestrovane", Shortcut{"q", kCmd}, "terminate:")}},
      {"File", {item(K::kCloseWindow, "Close Window", Shortcut{"w", kCmd}, "performClose:")}},
      {"Edit",
       {item(K::kUndo, "Undo", Shortcut{"z", kCmd}, "undo:"),
        item(K::kRedo, "Redo", Shortcut{"z", kShift | kCmd}, "redo:"), sep(),
        item(K::kCut, "Cut", Shortcut{"x", kCmd}, "cut:"),
        item(K::kCopy, "Copy", Shortcut{"c", kCmd}, "copy:"),
        item(K::kPaste, "Paste", Shortcut{"v", kCmd}, "paste:"),
        item(K::kSelectAll, "Select All", Shortcut{"a", kCmd}, "selectAll:")}},
      {"View",
       {item(K::kToggleFullScreen, "Toggle Full Screen", Shortcut{"f", kControl | kCmd},
             "toggleFullScreen:")}},
      {"Window",
       {item(K::kMinimize, "Minimize", Shortcut{"m", kCmd}, "performMiniaturize:"),
        item(K::kZoom, "Zoom", std::nullopt, "performZoom:"), sep(),
        item(K::kCloseWindow, "Close Window", Shortcut{"w", kCmd}, "performClose:")}},
      {"Help", {}},
  };
}

AboutMetadata kestrovane_about() {
  return AboutMetadata{"Kestrovane", "0.1.0", std::nullopt, {}};
}

// Every identifier in the menu, submenus and items alike.
void collect_ids(const Submenu& submenu, std::vector<std::string>& ids) {
  ids.push_back(submenu.id);
  for (const Item& it : submenu.items) {
    if (const auto* p = std::get_if<PredefinedItem>(&it.value)) ids.push_back(p->id);
    if (const auto* s = std::get_if<Submenu>(&it.value)) collect_ids(*s, ids);
  }
}

TEST(DefaultMenu, MatchesTheTableRowByRow) {
  const Menu menu = build_default_menu(kestrovane_about(), "Kestrovane");
  const std::vector<Expected> expected = expected_menu();
  ASSERT_EQ(menu.submenus.size(), expected.size());
  for (size_t s = 0; s < expected.size(); ++s) {
    const Submenu& sub = menu.submenus[s];
    SCOPED_TRACE("submenu " + expected[s].title);
    EXPECT_EQ(sub.title, expected[s].title);
    EXPECT_TRUE(sub.enabled);
    EXPECT_FALSE(sub.is_services);
    ASSERT_EQ(sub.items.size(), expected[s].rows.size());
    for (size_t i = 0; i < sub.items.size(); ++i) {
      const Row& row = expected[s].rows[i];
      SCOPED_TRACE("item " + std::to_string(i) + " " + row.title);
      const auto& value = sub.items[i].value;
      if (row.is_submenu) {
        const auto* services = std::get_if<Submenu>(&value);
        ASSERT_NE(services, nullptr);
        EXPECT_EQ(services->title, row.title);
        EXPECT_TRUE(services->is_services);
        EXPECT_TRUE(services->enabled);
        EXPECT_TRUE(services->items.empty());
      } else if (!row.kind) {
        EXPECT_TRUE(std::holds_alternative<Separator>(value));
      } else {
        const auto* p = std::get_if<PredefinedItem>(&value);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->kind, *row.kind);
        EXPECT_EQ(p->title, row.title);
        EXPECT_EQ(p->shortcut, row.shortcut);
        EXPECT_EQ(p->action, row.action);
        EXPECT_TRUE(p->enabled);
        EXPECT_EQ(p->about.has_value(), p->kind == PredefinedKind::kAbout);
      }
    }
  }
}

TEST(DefaultMenu, AboutItemCarriesTheMetadata) {
  const AboutMetadata about{"Kestrovane", "0.1.0", std::nullopt, {}};
  const Menu menu = build_default_menu(about, "Kestrovane");
  const auto& first = std::get<PredefinedItem>(menu.submenus.at(0).items.at(0).value);
  ASSERT_TRUE(first.about.has_value());
  EXPECT_EQ(*first.about, about);
  EXPECT_FALSE(first.about->copyright.has_value());

  const AboutMetadata full{"Other", "2.0.0-rc.1", "(c) Someone", {"A", "B"}};
  const Menu other = build_default_menu(full, "Other");
  EXPECT_EQ(other.submenus.at(0).title, "Other");
  EXPECT_EQ(std::get<PredefinedItem>(other.submenus.at(0).items.at(0).value).about, full);
}

// The application submenu keeps the package name; only the three composed
// titles follow the name the system reports.
TEST(DefaultMenu, ComposedTitlesFollowTheReportedName) {
  struct Case {
    std::string reported;
    std::string about, hide, quit;
  };
  const Case cases[] = {
      {"Kestrovane", "About Kestrovane", "Hide Kestrovane", "Quit Kestrovane"},
      {"  Kestrovane \t\n", "About Kestrovane", "Hide Kestrovane", "Quit Kestrovane"},
      {"\xC2\xA0Kestrovane Beta\xE2\x80\x83", "About Kestrovane Beta", "Hide Kestrovane Beta",
       "Quit Kestrovane Beta"},
      {"", "About", "Hide", "Quit"},
      {" \t ", "About", "Hide", "Quit"},
      {"\xC3\xA9t\xC3\xA9", "About \xC3\xA9t\xC3\xA9", "Hide \xC3\xA9t\xC3\xA9",
       "Quit \xC3\xA9t\xC3\xA9"},
  };
  for (const Case& c : cases) {
    const Menu menu = build_default_menu(kestrovane_about(), c.reported);
    const Submenu& app = menu.submenus.at(0);
    EXPECT_EQ(app.title, "Kestrovane");
    EXPECT_EQ(std::get<PredefinedItem>(app.items.at(0).value).title, c.about);
    EXPECT_EQ(std::get<PredefinedItem>(app.items.at(4).value).title, c.hide);
    EXPECT_EQ(std::get<PredefinedItem>(app.items.at(7).value).title, c.quit);
  }
}

TEST(DefaultMenu, Identifiers) {
  const Menu menu = build_default_menu(kestrovane_about(), "Kestrovane");
  ASSERT_EQ(menu.submenus.size(), 6u);
  EXPECT_EQ(menu.submenus[4].id, kWindowMenuId);
  EXPECT_EQ(menu.submenus[5].id, kHelpMenuId);
  EXPECT_NE(kWindowMenuId, kHelpMenuId);
  EXPECT_EQ(find_submenu(menu, kWindowMenuId), &menu.submenus[4]);
  EXPECT_EQ(find_submenu(menu, kHelpMenuId), &menu.submenus[5]);
  EXPECT_EQ(find_submenu(menu, "no such menu"), nullptr);

  // Everything else has a distinct decimal identifier, also across menus.
  const Menu second = build_default_menu(kestrovane_about(), "Kestrovane");
  std::vector<std::string> ids;
  for (const Menu* m : {&menu, &second}) {
    for (const Submenu& s : m->submenus) {
      if (s.id != kWindowMenuId && s.id != kHelpMenuId) {
        collect_ids(s, ids);
      } else {
        for (const Item& it : s.items) {
          if (const auto* p = std::get_if<PredefinedItem>(&it.value)) ids.push_back(p->id);
        }
      }
    }
  }
  // Per menu: 5 submenus (application, File, Edit, View, Services) and 15
  // predefined items.
  EXPECT_EQ(ids.size(), 2u * (5 + 15));
  std::set<std::string> distinct;
  for (const std::string& id : ids) {
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(id.find_first_not_of("0123456789"), std::string::npos) << id;
    EXPECT_TRUE(id == "0" || id[0] != '0') << id;
    distinct.insert(id);
  }
  EXPECT_EQ(distinct.size(), ids.size());
}

TEST(MenuIds, DistinctAcrossThreads) {
  constexpr int kThreads = 4, kEach = 1000;
  std::vector<std::vector<std::string>> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&got, t] {
      for (int i = 0; i < kEach; ++i) got[t].push_back(next_menu_id());
    });
  }
  for (auto& th : threads) th.join();
  std::set<std::string> all;
  for (const auto& v : got) all.insert(v.begin(), v.end());
  EXPECT_EQ(all.size(), size_t{kThreads} * kEach);
}

}  // namespace
}  // namespace kv::menu

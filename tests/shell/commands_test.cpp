/*
 * Drives the shell's command groups and the scripts it gives to pages, without a real window
 * system. Commands are run through a fixture that builds a request, hands it to the named group
 * and turns a missing answer into a recognisable failure. Window getters read the fake backend's
 * state through main-thread tasks, which run at once except in the test that queues them on
 * purpose. The argument readers, path functions and script builders are also called directly,
 * where exact error texts and edge cases matter.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/build_settings.h"
#include "shell/bridge/page_scripts.h"
#include "shell/commands/app.h"
#include "shell/commands/args.h"
#include "shell/commands/channel.h"
#include "shell/commands/core_plugins.h"
#include "shell/commands/path.h"
#include "tests/shell/bridge_shell.h"

namespace kv {
namespace {

using testing::BridgeShell;

// Runs one command of a group the way the bridge does, on the test thread
// (the fake backend runs main-thread work at once).
struct Groups : BridgeShell {
  // BridgeShell turns queueing on in its constructor, so it is turned off here; otherwise a getter
  // run on the test thread would wait for a task that this same thread has to run. Inner and outer
  // values differ (900 against 937 high, y 127 against 90), so a getter that reads the wrong one
  // is caught.
  Groups() {
    backend.queue_main_tasks = false;
    backend.state.title = "Kestrovane";
    backend.state.inner_size = {1440, 900};
    backend.state.outer_size = {1440, 937};
    backend.state.outer_position = {240, 90};
    backend.state.inner_position = {240, 127};
    backend.state.scale_factor = 2.0;
    backend.state.maximized = true;
    backend.state.theme = "dark";
    backend.state.webview_size = {1440, 900};
    backend.state.webview_position = {0, 0};
  }
  // The window label fills both label fields of the request. The group must be registered, because
  // the plugin pointer is used without a check.
  CommandReply run(std::string_view group, std::string command, nlohmann::json args = {},
                   std::string window = "main") {
    CommandRequest call{std::move(command), std::move(args), std::nullopt, window, window, {}};
    auto answer = app.plugin(group)->handle_command(app, call);
    return answer ? *answer : CommandReply::failure("<none>");
  }
};

void expect_ok(const CommandReply& r, const nlohmann::json& value) {
  // The value is printed because on failure it holds the error message.
  EXPECT_TRUE(r.ok) << r.value.dump();
  EXPECT_EQ(r.value, value);
}

void expect_failure(const CommandReply& r, const std::string& message) {
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.value, message);
}

TEST(CommandArgs, MessagesNameTheKeyAndTheCommand) {
  // The braces give a JSON object whose `list` is the array ["a", 1]; its second element is what
  // makes it fail as a list of strings.
  CommandRequest call{"open_url", {{"url", 5}, {"list", {"a", 1}}, {"n", -1}}, {}, "main", "main",
                      {}};
  EXPECT_EQ(
      required_string(call, "with").error().message,
      "invalid args `with` for command `open_url`: command open_url missing required key with");
  EXPECT_EQ(
      required_string(call, "url").error().message,
      "invalid args `url` for command `open_url`: invalid type: integer `5`, expected a string");
  EXPECT_EQ(required_u32(call, "n").error().message,
            "invalid args `n` for command `open_url`: invalid type: integer `-1`, expected u32");
  EXPECT_FALSE(required_string_list(call, "list").ok());
  // A key that is present with the wrong type is an error even for an optional argument. Only an
  // absent key gives an empty value.
  EXPECT_FALSE(optional_string(call, "url").ok());
  EXPECT_EQ(optional_string(call, "absent").value(), std::nullopt);

  // Arguments that are no object (a raw body, or none) lack every key.
  CommandRequest bare{"open_url", nullptr, std::string("bytes"), "main", "main", {}};
  EXPECT_EQ(required_string(bare, "url").error().message,
            "invalid args `url` for command `open_url`: command open_url missing required key url");
}

TEST(PathGroup, PosixPathArithmetic) {
  struct Case {
    const char* path;
    const char* normalized;
    const char* dirname;  // nullptr: an error
    const char* basename;
    const char* extname;
  };
  // The functions work on the text alone and never look at the disk. Normalizing drops ".." above
  // the root, so "/a/b/../../.." becomes "/", but keeps it in a relative path: in "../x/../../y"
  // only x is cancelled, which leaves "../../y". The directory name is cut from the text as given,
  // so "a//b/./c/" yields "a//b/." with its double slash. A leading dot starts no extension, so
  // ".bashrc" has none.
  const Case cases[] = {
      {"/usr/lib/libx.so.1", "/usr/lib/libx.so.1", "/usr/lib", "libx.so.1", "1"},
      {"a//b/./c/", "a/b/c/", "a//b/.", "c", nullptr},
      {"/a/b/../../..", "/", "/a/b/../..", nullptr, nullptr},
      {"../x/../../y", "../../y", "../x/../..", "y", nullptr},
      {"/", "/", nullptr, nullptr, nullptr},
      {"", ".", nullptr, nullptr, nullptr},
      {"file.tar.gz", "file.tar.gz", ".", "file.tar.gz", "gz"},
      {"/.bashrc", "/.bashrc", "/", ".bashrc", nullptr},
      {"/a", "/a", "/", "a", nullptr},
      {"dir/.", "dir", "dir", "dir", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(path_normalize(c.path), c.normalized);
    auto dir = path_dirname(c.path);
    if (c.dirname) {
      // On an unexpected error its message is compared instead, so the test output shows why the
      // call failed.
      EXPECT_EQ(dir.ok() ? *dir : dir.error().message, c.dirname);
    } else {
      EXPECT_FALSE(dir.ok());
    }
    auto base = path_basename(c.path, std::nullopt);
    if (c.basename) {
      EXPECT_EQ(base.ok() ? *base : base.error().message, c.basename);
    } else {
      EXPECT_FALSE(base.ok());
    }
    auto ext = path_extname(c.path);
    if (c.extname) {
      EXPECT_EQ(ext.ok() ? *ext : ext.error().message, c.extname);
    } else {
      EXPECT_FALSE(ext.ok());
    }
  }
  // The parts join to "/a/b/../c", with the empty one skipped, and are then normalized to "/a/c".
  EXPECT_EQ(path_join({"/a", "", "b/", "../c"}), "/a/c");
  EXPECT_EQ(path_join({}), ".");
  EXPECT_EQ(path_basename("/x/report.pdf", ".pdf").value(), "report");
  // The suffix is not removed when it is the whole name, as that would leave an empty one.
  EXPECT_EQ(path_basename("/x/.pdf", ".pdf").value(), ".pdf");
}

TEST(PathGroup, CommandsTakeThePagesArguments) {
  Groups g;
  expect_ok(g.run("path", "join", {{"paths", {"/home", "me", "../you"}}}), "/home/you");
  expect_ok(g.run("path", "basename", {{"path", "/a/b.txt"}, {"ext", ".txt"}}), "b");
  expect_ok(g.run("path", "is_absolute", {{"path", "rel"}}), false);
  expect_failure(g.run("path", "dirname", {{"path", "/"}}), "Couldn't get the parent directory");
  expect_failure(g.run("path", "normalize", {}),
                 "invalid args `path` for command `normalize`: command normalize missing "
                 "required key path");
  expect_failure(g.run("path", "resolve", {{"path", "x"}}), "<none>");
}

TEST(WindowGroup, GettersReadTheCallingWindow) {
  Groups g;
  expect_ok(g.run("window", "title"), "Kestrovane");
  expect_ok(g.run("window", "inner_size"), {{"width", 1440}, {"height", 900}});
  expect_ok(g.run("window", "outer_position"), {{"x", 240}, {"y", 90}});
  expect_ok(g.run("window", "scale_factor"), 2.0);
  expect_ok(g.run("window", "is_maximized"), true);
  expect_ok(g.run("window", "is_fullscreen"), false);
  expect_ok(g.run("window", "theme"), "dark");
  expect_ok(g.run("webview", "webview_size"), {{"width", 1440}, {"height", 900}});
  expect_ok(g.run("webview", "webview_position"), {{"x", 0}, {"y", 0}});
  // A `label` argument takes the place of the calling window, so a valid caller still fails when
  // it names a window that does not exist. The next check reaches the same error through the
  // caller's own label.
  expect_failure(g.run("window", "title", {{"label", "gone"}}), "window not found: gone");
  expect_failure(g.run("window", "title", {}, "gone"), "window not found: gone");
  expect_failure(g.run("window", "set_title", {{"value", "x"}}), "<none>");

  // The command returns JSON null, so the backend's log is the proof that it acted on the right
  // window.
  expect_ok(g.run("window", "internal_toggle_maximize"), nullptr);
  EXPECT_EQ(g.backend.log.back(), "toggle_maximize main");
  expect_failure(g.run("window", "internal_toggle_maximize", {{"label", "gone"}}),
                 "window not found: gone");
}

TEST(WindowGroup, GettersWaitForTheMainThread) {
  Groups g;
  // Queueing is turned back on after the fixture is built, so the getter's work stays in the queue
  // until the test thread, playing the main thread, runs it. The command therefore has to run on
  // another thread.
  g.backend.queue_main_tasks = true;
  std::optional<CommandReply> reply;
  std::thread worker([&] { reply = g.run("window", "title"); });
  EXPECT_TRUE(g.backend.run_main_until([&] { return g.backend.main_tasks.empty() && reply; }));
  worker.join();
  expect_ok(*reply, "Kestrovane");
}

TEST(AppGroup, WhoTheApplicationIs) {
  Groups g;
  // Version, name and identifier come from the context that bridge_context() fills in, while the
  // shell's version comes from the build settings.
  expect_ok(g.run("app", "version"), "0.1.0");
  expect_ok(g.run("app", "name"), "Kestrovane");
  expect_ok(g.run("app", "identifier"), "com.kestrovane.desktop");
  expect_ok(g.run("app", "shell_version"), KV_BUILD_VERSION);
  expect_failure(g.run("app", "bundle_type"), "<none>");
}

TEST(ChannelGroup, FetchHandsOutQueuedPiecesInOrder) {
  Groups g;
  auto queue = g.app.state<ChannelQueue>();
  queue->push(7, "one");
  // The length is given because the piece starts with a NUL byte: one NUL and three letters make
  // 4. Without it the string would end before its first character, and the test could not show
  // that binary data survives.
  queue->push(7, std::string("\0two", 4));
  CommandReply first = g.run(kChannelPluginName, "fetch", {{"id", 7}});
  ASSERT_TRUE(first.raw);
  EXPECT_EQ(*first.raw, "one");
  EXPECT_EQ(*g.run(kChannelPluginName, "fetch", {{"id", 7}}).raw, std::string("\0two", 4));
  // Each fetch removes the piece it returns, so a third one finds the channel empty and fails.
  expect_failure(g.run(kChannelPluginName, "fetch", {{"id", 7}}), "no data queued on channel 7");
}

TEST(CoreGroups, OrderAndPageScripts) {
  auto groups = make_core_plugins();
  std::vector<std::string> names;
  std::vector<std::string> scripts;
  // Names and scripts are gathered in registration order, so the comparisons below fix the order
  // as well as the content. Of the nine groups only path, event, window and webview bring page
  // scripts, which puts webview's at index 3.
  for (const auto& g : groups) {
    names.emplace_back(g->name());
    for (auto& s : g->page_scripts()) scripts.push_back(s);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"path", "event", "window", "webview", "app",
                                             "resources", "image", "menu", "__kv-channel"}));
  EXPECT_EQ(scripts, (std::vector<std::string>{
                         std::string(path_group_script()), std::string(event_group_script()),
                         std::string(window_group_script()), std::string(webview_group_script())}));
  EXPECT_NE(scripts[0].find(R"(sep: "/", delimiter: ":")"), std::string::npos);
  EXPECT_NE(scripts[3].find("plugin:webview|print"), std::string::npos);
}

TEST(PageScripts, ShellScriptsInOrderWithEveryPlaceholderFilled) {
  // The quote in the key, and the one in the webview label below, show that values are escaped
  // when they are put into JavaScript strings: k"y must appear as k\"y, or the literal would end
  // early.
  const std::string key = "k\"y<>0123456789abcde";
  auto scripts = shell_page_scripts(key, "main", "we\"ird");
  // The count is asserted, since the checks below index up to 4 and must not run on a shorter
  // list.
  ASSERT_EQ(scripts.size(), 5u);
  EXPECT_NE(scripts[0].find("__KV_NATIVE__"), std::string::npos);
  EXPECT_NE(scripts[1].find("__KV_SHELL__"), std::string::npos);
  EXPECT_NE(scripts[2].find(R"("k\"y<>0123456789abcde")"), std::string::npos);
  EXPECT_NE(scripts[3].find(R"(window: "main")"), std::string::npos);
  EXPECT_NE(scripts[3].find(R"(webview: "we\"ird")"), std::string::npos);
  EXPECT_NE(scripts[4].find(R"(pattern: "brownfield")"), std::string::npos);
  EXPECT_NE(scripts[4].find("__KV_DISPATCH__"), std::string::npos);
  // Every script is searched for every placeholder, so a token that turns up in an unexpected
  // script is found too.
  for (const auto& script : scripts) {
    for (const char* token : {"__KV_INVOKE_KEY__", "__KV_WINDOW_LABEL__", "__KV_WEBVIEW_LABEL__",
                              "__KV_FREEZE_PROTOTYPE__", "__KV_PATTERN__"}) {
      EXPECT_EQ(script.find(token), std::string::npos) << token;
    }
  }
  const std::string world = channel_world_script(key);
  EXPECT_NE(world.find(R"("k\"y<>0123456789abcde")"), std::string::npos);
  EXPECT_EQ(world.find("__KV_INVOKE_KEY__"), std::string::npos);
  EXPECT_NE(world.find("messageHandlers"), std::string::npos);
  EXPECT_NE(world.find(kChannelHandler), std::string::npos);
}

}  // namespace
}  // namespace kv

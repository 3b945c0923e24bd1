/*
 * Addresses and paths are followed from a command call through the scope rules and the URL check
 * to the operation that opens them, and then on to real processes. OpenerApp wires the plugin to a
 * chosen policy and normally to an open operation that only records, so a test can compare exactly
 * what got through. The later tests call open_with_default_handler itself, with a fake xdg-open
 * placed first on PATH that leaves files behind as evidence. PATH and the working directory belong
 * to the whole process, so tests that change them put them back.
 */
#include "plugins/opener/opener.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/gtk/launch/process_launch.h"
#include "shell/limits.h"
#include "tests/support/fake_backend.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using testing::FakeBackend;

// Holds copies, because the open operation receives string views that need not outlive the call.
// The defaulted comparison lets whole lists of calls be checked at once, including their order.
struct OpenCall {
  std::string target;
  std::optional<std::string> program;
  bool operator==(const OpenCall&) const = default;
};

// An application with an opener whose open operation only records.
struct OpenerApp {
  // Without an operation of its own, a test gets one that records into `opened` and reports
  // success. That lambda captures `this`, so the fixture has to stay where it was built.
  explicit OpenerApp(CommandPolicy policy, OpenOperation open = {}) {
    Context context;
    context.policy = std::move(policy);
    core = std::make_shared<AppCore>(std::move(context), backend);
    if (!open) {
      open = [this](std::string_view target, std::optional<std::string_view> program) {
        opened.push_back(
            {std::string(target), program ? std::optional<std::string>(*program) : std::nullopt});
        return success();
      };
    }
    // The flag switches on the link click script, which plays no part in how commands are handled.
    opener = std::make_shared<OpenerPlugin>(true, std::move(open));
    core->plugins.push_back(opener);
  }

  // Calls the plugin's handler directly, as if from the window "main". A refusal seen here
  // therefore comes from the plugin itself and not from a check made before it.
  CommandReply call(std::string command, nlohmann::json args) {
    AppHandle app(core);
    CommandRequest request;
    request.command = std::move(command);
    request.args = std::move(args);
    request.window_label = request.webview_label = "main";
    auto reply = opener->handle_command(app, request);
    EXPECT_TRUE(reply.has_value());
    return reply.value_or(CommandReply::failure("<no reply>"));
  }

  FakeBackend backend;
  std::shared_ptr<AppCore> core;
  std::shared_ptr<OpenerPlugin> opener;
  std::vector<OpenCall> opened;
};

// The policy comes from the same builder call each time instead of being written out here, so the
// tests that use it exercise the built scope and not a copy of it.
CommandPolicy program_policy() {
  return std::move(build_command_policy()).value();
}

// Fills in the opener's scope and nothing else. With no deny list given, the allow entries alone
// decide.
CommandPolicy policy_with(std::vector<ScopeValue> allow, std::vector<ScopeValue> deny = {}) {
  CommandPolicy policy;
  policy.plugin_scopes["opener"] = ScopeLists{std::move(allow), std::move(deny)};
  return policy;
}

// Success is turned into "<ok>", so a call that should have been refused shows up as a plain text
// mismatch. Replies that are not strings are printed as JSON.
std::string error_of(const CommandReply& reply) {
  if (reply.ok) return "<ok>";
  return reply.value.is_string() ? reply.value.get<std::string>() : reply.value.dump();
}

TEST(OpenerScope, ProgramPolicyAdmitsWebMailAndPhoneAddressesOnly) {
  struct Case {
    const char* url;
    std::optional<std::string> with;
    const char* error;  // nullptr: admitted and opened
  };
  const Case cases[] = {
      {"https://example.com/a?b=c#d", {}, nullptr},
      {"http://example.com", {}, nullptr},
      {"mailto:someone@example.com", {}, nullptr},
      {"tel:+15555550100", {}, nullptr},
      // The patterns match the string, but what does not parse never leaves.
      {"https://", {}, "Not allowed to open url https://"},
      {"file:///etc/passwd", {}, "Not allowed to open url file:///etc/passwd"},
      {"javascript:alert(1)", {}, "Not allowed to open url javascript:alert(1)"},
      {"HTTPS://example.com", {}, "Not allowed to open url HTTPS://example.com"},
      {" https://example.com", {}, "Not allowed to open url  https://example.com"},
      {"/etc/passwd", {}, "Not allowed to open url /etc/passwd"},
      {"-x", {}, "Not allowed to open url -x"},
      {"ftp://example.com", {}, "Not allowed to open url ftp://example.com"},
      {"https://example.com", "firefox",
       "Not allowed to open url https://example.com with firefox"},
      // Counts as named in the scope test, though it opens as if unnamed.
      {"https://example.com", "inAppBrowser",
       "Not allowed to open url https://example.com with inAppBrowser"},
  };
  OpenerApp fixture(program_policy());
  std::vector<OpenCall> expected_opened;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    nlohmann::json args = {{"url", c.url}};
    if (c.with) args["with"] = *c.with;
    const CommandReply reply = fixture.call("open_url", args);
    std::optional<std::string_view> with;
    if (c.with) with = *c.with;
    // url_in_scope() must give the same verdict as the command, or code that asks it first would
    // disagree with what then happens.
    EXPECT_EQ(url_in_scope(AppHandle(fixture.core), c.url, with), c.error == nullptr);
    if (c.error) {
      EXPECT_EQ(error_of(reply), c.error);
    } else {
      EXPECT_TRUE(reply.ok) << error_of(reply);
      EXPECT_TRUE(reply.value.is_null());
      // The handler gets the address as the URL parser writes it.
      expected_opened.push_back({*address_to_open(c.url), c.with});
    }
  }
  // Comparing the whole list also proves the refusals: a refused address that still reached the
  // operation would appear as an extra entry.
  EXPECT_EQ(fixture.opened, expected_opened);
}

TEST(OpenerScope, UnsafeAddressesAreRefusedAndTheRestOpenAsParsed) {
  struct Case {
    std::string url;
    const char* opened;  // nullptr: refused
  };
  // For mailto: the name of each query field is compared whole, after decoding and without regard
  // to case. "%61ttach" decodes to "attach" and is refused, while "attachments" and "xattach" are
  // other names and pass. "attach" as a value, as the recipient or in an https: query is harmless
  // to this rule. A field after "#" still counts.
  const Case cases[] = {
      // Spaces and other bytes a handler could split at arrive encoded.
      {"https://example.com/a b", "https://example.com/a%20b"},
      {"https://example.com/a b?c d#e f", "https://example.com/a%20b?c%20d#e%20f"},
      {"tel:+1 555 0100", "tel:+1%20555%200100"},
      {"mailto:a@example.com?subject=Hello there", "mailto:a@example.com?subject=Hello%20there"},
      {"https://example.com/\xc3\xa9", "https://example.com/%C3%A9"},
      {"https://example.com/%20%0A%7F", "https://example.com/%20%0A%7F"},  // escaped: only text
      {"HTTPS://Example.COM", "https://example.com/"},
      // Control characters and DEL never leave, nor does what does not parse.
      {"https://example.com/a\tb", nullptr},
      {"https://example.com/\n", nullptr},
      {"https://example.com/\x01", nullptr},
      {"https://example.com/\x1f", nullptr},
      {"https://example.com/\x7f", nullptr},
      {"https://exa mple.com/", nullptr},
      {"https://[::1/", nullptr},
      // Nor a mailto: address that asks the mail client to attach a file.
      {"mailto:a@example.com?attach=/etc/passwd", nullptr},
      {"mailto:a@example.com?subject=x&Attachment=%2Fhome", nullptr},
      {"MAILTO:a@example.com?ATTACH=x", nullptr},
      {"mailto:a@example.com?body=x&%61ttach=y", nullptr},
      {"mailto:a@example.com?attach", nullptr},
      {"mailto:a@example.com?subject=x#&attach=y", nullptr},
      {"mailto:a@example.com?subject=a b&attach=y", nullptr},
      {"mailto:a@example.com?subject=attach&body=attachment=1",
       "mailto:a@example.com?subject=attach&body=attachment=1"},
      {"mailto:a@example.com?attachments=x&xattach=y",
       "mailto:a@example.com?attachments=x&xattach=y"},
      {"mailto:attach@example.com", "mailto:attach@example.com"},
      {"https://example.com/?attach=x", "https://example.com/?attach=x"},
  };
  // The pattern admits any text, so each refusal in the table is due to the address check and not
  // to the scope.
  OpenerApp fixture(policy_with({{{"url", "*"}}}));
  std::vector<OpenCall> expected_opened;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(url_in_scope(AppHandle(fixture.core), c.url, std::nullopt), c.opened != nullptr);
    EXPECT_EQ(address_to_open(c.url),
              c.opened ? std::optional<std::string>(c.opened) : std::nullopt);
    const CommandReply reply = fixture.call("open_url", {{"url", c.url}});
    if (c.opened) {
      EXPECT_TRUE(reply.ok) << error_of(reply);
      expected_opened.push_back({c.opened, std::nullopt});
    } else {
      // The message quotes the address as the caller sent it, not in its parsed form.
      EXPECT_EQ(error_of(reply), "Not allowed to open url " + c.url);
    }
  }
  EXPECT_EQ(fixture.opened, expected_opened);
  // Paths are another matter: a file name may hold a space.
  OpenerApp paths(policy_with({{{"path", "*"}}}));
  EXPECT_TRUE(paths.call("open_path", {{"path", "/tmp/a b"}}).ok);
}

TEST(OpenerScope, ProgramRulesDenyEntriesAndEntryKinds) {
  // The "app" value decides which calls an entry covers. Left out, it covers calls that name no
  // program; true covers named and unnamed ones; false covers no named program; a string covers
  // exactly that name, case included. Deny entries read it the same way, so the blocked address is
  // refused with or without a program.
  OpenerApp fixture(policy_with(
      {
          {{"url", "https://unnamed/*"}},
          {{"url", "https://any/*"}, {"app", true}},
          {{"url", "https://never/*"}, {"app", false}},
          {{"url", "https://firefox/*"}, {"app", "firefox"}},
          {{"url", "https://browser/*"}, {"app", "inAppBrowser"}},
          {{"url", "https://*"}},
          {{"path", "/srv/*"}},
          {{"path", "/opt/?/[ab]c"}, {"app", "gimp"}},
      },
      {
          {{"url", "https://unnamed/secret*"}},
          {{"url", "https://any/blocked"}, {"app", true}},
          {{"path", "/srv/private/*"}},
      }));
  struct Case {
    const char* command;
    const char* target;
    std::optional<std::string> with;
    bool admitted;
  };
  const Case cases[] = {
      {"open_url", "https://unnamed/x", {}, true},
      {"open_url", "https://unnamed/x", "firefox", false},
      {"open_url", "https://any/x", {}, true},
      {"open_url", "https://any/x", "anything", true},
      {"open_url", "https://never/x", "firefox", false},
      {"open_url", "https://never/x", {}, true},  // "https://*" admits it unnamed
      {"open_url", "https://firefox/x", "firefox", true},
      {"open_url", "https://firefox/x", "Firefox", false},
      {"open_url", "https://firefox/x", "chromium", false},
      {"open_url", "https://browser/x", "inAppBrowser", true},
      // Deny entries win over every allow entry that matches too.
      {"open_url", "https://unnamed/secret/x", {}, false},
      {"open_url", "https://any/blocked", {}, false},
      {"open_url", "https://any/blocked", "firefox", false},
      // URL entries say nothing about paths, and path entries nothing about URLs.
      {"open_url", "/srv/file", {}, false},
      {"open_path", "https://unnamed/x", {}, false},
      {"open_path", "/srv/file", {}, true},
      {"open_path", "/srv/a/b/c", {}, true},
      {"open_path", "/srv/private/key", {}, false},
      {"open_path", "/etc/passwd", {}, false},
      {"open_path", "/opt/x/bc", "gimp", true},
      {"open_path", "/opt/x/cc", "gimp", false},
      {"open_path", "/opt/x/bc", {}, false},
  };
  std::vector<OpenCall> expected_opened;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.target + " " + c.with.value_or("-"));
    const bool path = std::string_view(c.command) == "open_path";
    nlohmann::json args = {{path ? "path" : "url", c.target}};
    if (c.with) args["with"] = *c.with;
    const CommandReply reply = fixture.call(c.command, args);
    if (c.admitted) {
      EXPECT_TRUE(reply.ok) << error_of(reply);
      // The target can be expected unchanged because every admitted URL in the table is already in
      // the form the parser writes.
      expected_opened.push_back({c.target, c.with});
    } else {
      std::string message =
          std::string(path ? "Not allowed to open path " : "Not allowed to open url ") + c.target;
      if (c.with) message += " with " + *c.with;
      EXPECT_EQ(error_of(reply), message);
    }
  }
  EXPECT_EQ(fixture.opened, expected_opened);
}

TEST(OpenerScope, UnreadableScopeRefusesWithTheConversionError) {
  // The entries are, in turn, not an object, without url or path, with a url that is no string,
  // with an app that is neither boolean nor string, and with both url and path.
  for (const ScopeValue& bad :
       {ScopeValue("https://*"), ScopeValue{{"app", true}}, ScopeValue{{"url", 5}},
        ScopeValue{{"url", "https://*"}, {"app", 1}},
        ScopeValue{{"url", "https://*"}, {"path", "/"}}}) {
    SCOPED_TRACE(bad.dump());
    // A valid entry that admits everything comes first. The call is refused all the same, so one
    // unreadable entry spoils the whole scope instead of being skipped.
    OpenerApp fixture(policy_with({{{"url", "*"}}, bad}));
    const std::string error = error_of(fixture.call("open_url", {{"url", "https://a"}}));
    EXPECT_TRUE(error.starts_with("error deserializing scope: ")) << error;
    // This function can only say yes or no, so an unreadable scope has to come out as no.
    EXPECT_FALSE(url_in_scope(AppHandle(fixture.core), "https://a", std::nullopt));
    EXPECT_TRUE(fixture.opened.empty());
  }
}

TEST(OpenerCommands, ArgumentErrorsAndUnknownCommands) {
  OpenerApp fixture(program_policy());
  EXPECT_EQ(error_of(fixture.call("open_url", nlohmann::json::object())),
            "invalid args `url` for command `open_url`: command open_url missing required key url");
  EXPECT_EQ(error_of(fixture.call("open_path", {{"with", "gimp"}})),
            "invalid args `path` for command `open_path`: command open_path missing required key "
            "path");
  // A program name of the wrong type is an error of its own and is not treated as if no program
  // were named.
  EXPECT_EQ(error_of(fixture.call("open_url", {{"url", "https://a"}, {"with", 5}})),
            "invalid args `with` for command `open_url`: invalid type: integer `5`, expected a "
            "string");
  EXPECT_EQ(error_of(fixture.call("reveal_item_in_dir", nlohmann::json::object())),
            "invalid args `paths` for command `reveal_item_in_dir`: command reveal_item_in_dir "
            "missing required key paths");
  EXPECT_TRUE(fixture.call("open_url", {{"url", "https://a"}, {"with", nullptr}}).ok);
  EXPECT_EQ(fixture.opened, (std::vector<OpenCall>{{"https://a/", std::nullopt}}));

  AppHandle app(fixture.core);
  EXPECT_FALSE(fixture.opener->handle_command(app, CommandRequest{"open", {}, {}, {}, {}, {}}));
}

TEST(OpenerScripts, LinkClickScriptOnlyWhenSwitchedOn) {
  EXPECT_EQ(OpenerPlugin(true).page_scripts(),
            std::vector<std::string>{std::string(scripts::link_click_js)});
  EXPECT_TRUE(OpenerPlugin(false).page_scripts().empty());
  // The script names the command as text, so renaming the plugin or the command without changing
  // the script would break link clicks with no error from the compiler.
  EXPECT_NE(scripts::link_click_js.find("plugin:opener|open_url"), std::string_view::npos);
  EXPECT_EQ(OpenerPlugin(true).name(), "opener");
}

// A temporary directory, removed with everything in it.
struct TempDir {
  TempDir() {
    // mkdtemp() writes the chosen name over the X's, so it needs a writable buffer. The path takes
    // its own copy before that buffer goes away.
    std::string pattern = (fs::temp_directory_path() / "kv-opener-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path); }
  fs::path path;
};

TEST(RevealItems, ResolvesEveryPathBeforeAskingTheFileManager) {
  TempDir dir;
  std::ofstream(dir.path / "file.txt") << "x";
  fs::create_directory(dir.path / "sub");
  fs::create_symlink(dir.path / "file.txt", dir.path / "sub" / "link");
  // The temporary directory may itself lie behind a symbolic link. The expected paths are built
  // from its resolved form, since that is what the command hands on.
  const fs::path real_dir = fs::canonical(dir.path);

  OpenerApp fixture(program_policy());
  const fs::path previous = fs::current_path();
  // Relative paths are resolved against the working directory of the process. It is changed just
  // around the call and restored before the first check.
  fs::current_path(dir.path / "sub");
  const CommandReply reply =
      fixture.call("reveal_item_in_dir",
                   {{"paths", {(dir.path / "sub" / "link").string(), "../file.txt", "."}}});
  fs::current_path(previous);
  EXPECT_TRUE(reply.ok) << error_of(reply);
  // From "sub", the link and "../file.txt" both resolve to file.txt, and "." to "sub" itself. The
  // order of the request is kept and the repeated file is not merged.
  EXPECT_EQ(fixture.backend.revealed, (std::vector<std::string>{(real_dir / "file.txt").string(),
                                                                (real_dir / "file.txt").string(),
                                                                (real_dir / "sub").string()}));

  // Cleared so that the emptiness check further down speaks for the failing calls alone.
  fixture.backend.revealed.clear();
  // The first path exists and the second does not. The call fails as a whole, and the file manager
  // is not asked to show even the good one.
  EXPECT_EQ(error_of(fixture.call(
                "reveal_item_in_dir",
                {{"paths", {(dir.path / "file.txt").string(), (dir.path / "missing").string()}}})),
            "No such file or directory");
  EXPECT_EQ(error_of(fixture.call("reveal_item_in_dir",
                                  {{"paths", {(dir.path / "file.txt" / "x").string()}}})),
            "Not a directory");
  EXPECT_TRUE(fixture.backend.revealed.empty());
  // A single string is not taken as a list of one.
  EXPECT_EQ(error_of(fixture.call("reveal_item_in_dir", {{"paths", "/tmp"}})),
            "invalid args `paths` for command `reveal_item_in_dir`: invalid type: string \"/tmp\", "
            "expected a sequence of strings");
}

TEST(OpenWithProgram, WaitsAndReportsTheExitStatus) {
  // With a program named, the call waits for it to end, which is how its exit status can become
  // the result.
  EXPECT_TRUE(open_with_default_handler("https://example.com", "/bin/true").ok());
  // The address appears in the message with its space intact: this function passes on what it is
  // given, and encoding is done earlier, in the command.
  const auto failed = open_with_default_handler("https://example.com/a b", "/bin/false");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message,
            "command `/bin/false https://example.com/a b` exited with status 1");
  // Here no process ever ran, so the message is the system's text for a missing file and not an
  // exit status.
  const auto missing = open_with_default_handler("https://example.com", "/nonexistent/opener");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message, "No such file or directory");
}

// Puts a recording `xdg-open` first on PATH for the life of the object.
class FakeXdgOpen {
 public:
  // The old PATH stays behind the new directory, because the script itself needs readlink and mv
  // from it.
  FakeXdgOpen() {
    const char* old = std::getenv("PATH");
    old_path_ = old ? old : "";
    const fs::path script = bin() / "xdg-open";
    fs::create_directory(bin());
    fs::create_directory(records());
    // One record per run: argument count, session id, where the standard
    // streams point, then the first argument as it arrived.
    std::ofstream(script) << "#!/bin/sh\n"
                             "out="
                          << records().string()
                          << "/$$\n"
                             "streams=$(for fd in 0 1 2; do readlink /proc/$$/fd/$fd; done)\n"
                             "read -r _ _ _ _ _ sid _ < /proc/$$/stat\n"
                             "printf '%s\\n%s\\n%s\\n%s' \"$#\" \"$sid\" \"$streams\" \"$1\" "
                             "> \"$out.tmp\"\n"
                             "mv \"$out.tmp\" \"$out\"\n";
    // The search along PATH takes only files that may be executed, so without this the fake would
    // be passed over for a real xdg-open, if there is one.
    fs::permissions(script, fs::perms::owner_all);
    setenv("PATH", (bin().string() + ":" + old_path_).c_str(), 1);
  }
  // Runs before the members are destroyed, so PATH no longer points to the directory by the time
  // it is deleted.
  ~FakeXdgOpen() { setenv("PATH", old_path_.c_str(), 1); }

  // The fields follow the order in which the script prints them. The three streams take one line
  // each.
  struct Record {
    std::string argc, sid, stdin_target, stdout_target, stderr_target, argument;
  };

  // Waits for the one run that the call started; the opener is detached, so
  // its record arrives after the call has returned.
  std::optional<Record> take() {
    // The limit is there to make a missing run fail the test instead of hanging it; normally the
    // record is found within a few rounds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      for (const auto& entry : fs::directory_iterator(records())) {
        // The script writes under a .tmp name and renames the file once it is complete. Skipping
        // that name means a half-written record is never read.
        if (entry.path().extension() == ".tmp") continue;
        std::ifstream in(entry.path());
        Record r;
        std::getline(in, r.argc);
        std::getline(in, r.sid);
        std::getline(in, r.stdin_target);
        std::getline(in, r.stdout_target);
        std::getline(in, r.stderr_target);
        // The argument comes last and is read to the end of the file, not by line, because it may
        // contain newlines. The script adds none after it, so the bytes compare exactly.
        std::stringstream rest;
        rest << in.rdbuf();
        r.argument = rest.str();
        // Removed once read, so the next take() cannot mistake this record for the run it is
        // waiting for.
        fs::remove(entry.path());
        return r;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
  }

  fs::path bin() const { return dir_.path / "bin"; }
  fs::path records() const { return dir_.path / "records"; }
  const fs::path& root() const { return dir_.path; }

 private:
  TempDir dir_;
  std::string old_path_;
};

TEST(OpenWithDefaultHandler, PassesTheAddressAsOneByteExactArgumentToADetachedXdgOpen) {
  FakeXdgOpen xdg;
  // Several addresses below hold shell syntax that would create this file. If it is still absent
  // at the end, no shell has interpreted them.
  const std::string marker = (xdg.root() / "ran").string();
  const std::string addresses[] = {
      "https://example.com/a?b=c&d=e#f",
      "https://example.com/with space and\ttab",
      "https://example.com/'single' \"double\"",
      "https://example.com/$(touch " + marker + ")",
      "https://example.com/`touch " + marker + "`",
      "https://example.com/;touch " + marker + ";",
      "mailto:a@example.com?subject=x|y>z<w",
      "https://example.com/line\nbreak",
  };
  for (const auto& address : addresses) {
    SCOPED_TRACE(address);
    ASSERT_TRUE(open_with_default_handler(address, std::nullopt).ok());
    // Each record is taken before the next address is opened, so a record always belongs to the
    // address in hand.
    const auto record = xdg.take();
    ASSERT_TRUE(record.has_value());
    // A count of 1 shows that spaces, tabs and newlines did not split the address into several
    // arguments.
    EXPECT_EQ(record->argc, "1");
    EXPECT_EQ(record->argument, address);
    // Its own session, and nothing of ours on its standard streams.
    EXPECT_NE(record->sid, std::to_string(getsid(0)));
    EXPECT_EQ(record->stdin_target, "/dev/null");
    EXPECT_EQ(record->stdout_target, "/dev/null");
    EXPECT_EQ(record->stderr_target, "/dev/null");
  }
  // "inAppBrowser" opens as if no program were named.
  ASSERT_TRUE(open_with_default_handler("https://example.com/b", "inAppBrowser").ok());
  // The record itself shows that xdg-open ran, and that no program called "inAppBrowser" was
  // looked for.
  const auto record = xdg.take();
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->argument, "https://example.com/b");
  EXPECT_FALSE(fs::exists(marker));
}

TEST(OpenWithDefaultHandler, NeverPassesAnAddressThatReadsAsAnOption) {
  FakeXdgOpen xdg;
  // A scope that admits everything still cannot turn an address into an option.
  OpenerApp fixture(policy_with({{{"url", "*"}, {"app", true}}}), open_with_default_handler);
  for (const char* address : {"-x", "--help", "-"}) {
    SCOPED_TRACE(address);
    // Through the command it is refused sooner: it does not parse as a URL.
    EXPECT_EQ(error_of(fixture.call("open_url", {{"url", address}})),
              "Not allowed to open url " + std::string(address));
    // Called directly, without the command's URL check in front, the function must refuse by
    // itself. Naming /bin/echo shows that this holds on that path too, where the program would
    // otherwise succeed.
    EXPECT_FALSE(open_with_default_handler(address, std::nullopt).ok());
    EXPECT_FALSE(open_with_default_handler(address, "/bin/echo").ok());
  }
  EXPECT_FALSE(open_with_default_handler(std::string("https://a\0b", 11), std::nullopt).ok());
  EXPECT_TRUE(fs::is_empty(xdg.records()));
}

TEST(OpenWithDefaultHandler, RunsAFewHandlersAtOnceAndStartsTheRestAsTheyEnd) {
  TempDir dir;
  // The script writes its marks with plain redirections, which do not create directories, so all
  // of them must exist before the first run.
  fs::create_directory(dir.path / "bin");
  fs::create_directory(dir.path / "started");
  fs::create_directory(dir.path / "ended");
  const fs::path script = dir.path / "bin" / "xdg-open";
  // Each run marks its start, stays until the test lets it end, then marks
  // its end.
  std::ofstream(script) << "#!/bin/sh\n"
                        << "cd '" << dir.path.string() << "'\n"
                        << ": > started/$$\n"
                        << "while [ ! -e go ]; do sleep 0.02; done\n"
                        << ": > ended/$$\n";
  fs::permissions(script, fs::perms::owner_all);
  const char* old = std::getenv("PATH");
  const std::string old_path = old ? old : "";
  setenv("PATH", ((dir.path / "bin").string() + ":" + old_path).c_str(), 1);

  // Marks are named after the process id, one file for each run, so the number of files is the
  // number of runs.
  const auto count = [&](const char* marks) {
    return std::distance(fs::directory_iterator(dir.path / marks), fs::directory_iterator{});
  };
  // Returns the count even when time has run out, so the caller's comparison reports how far
  // things got.
  const auto wait_for = [&](const char* marks, long n) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (count(marks) < n && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return count(marks);
  };
  // Has to be greater than kMaxConcurrentOpeners. Otherwise no address would have to wait and the
  // check on holding back would prove nothing.
  constexpr long kLinks = 12;
  for (long i = 0; i < kLinks; ++i) {
    // Addresses beyond the limit are answered with success as well: they are queued, and the call
    // does not wait for a free place.
    EXPECT_TRUE(
        open_with_default_handler("https://example.com/" + std::to_string(i), std::nullopt).ok());
  }
  const long at_once = static_cast<long>(limits::kMaxConcurrentOpeners);
  EXPECT_EQ(wait_for("started", at_once), at_once);
  // Reaching the limit is not enough; this pause gives a handler beyond it time to appear before
  // the count is taken again.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(count("started"), at_once);
  // The file stays in place, so it releases the waiting runs and also lets those started later end
  // at their first look.
  std::ofstream(dir.path / "go").put('x');
  EXPECT_EQ(wait_for("ended", kLinks), kLinks);
  // Together with the count of ended runs, this shows that each link was started once, with none
  // lost or repeated.
  EXPECT_EQ(count("started"), kLinks);
  // Gives the queue a moment to see the last ones end before other tests.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  setenv("PATH", old_path.c_str(), 1);
}

TEST(OpenWithDefaultHandler, MissingOpenerIsTheSystemsError) {
  TempDir empty;
  const char* old = std::getenv("PATH");
  const std::string old_path = old ? old : "";
  // PATH names one empty directory, so the search for xdg-open finds nothing, whatever is
  // installed on the machine.
  setenv("PATH", empty.path.c_str(), 1);
  const auto result = open_with_default_handler("https://example.com", std::nullopt);
  // Restored before the assertions, because a failing ASSERT leaves the test at once and would
  // pass the broken PATH on to the tests after it.
  setenv("PATH", old_path.c_str(), 1);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, "No such file or directory");
}

}  // namespace
}  // namespace kv

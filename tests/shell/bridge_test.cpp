/*
 * Drives the bridge that carries calls from web pages to the shell's commands over two transports:
 * handle_ipc_request for requests on the shell's scheme and handle_channel_message for text
 * records. Tests build a well-formed call with post or channel_record, spoil one part of it, and
 * hand it over with call or channel, which run the fake backend's main-thread queue until an
 * answer comes. Request answers land in an Answers sink; channel answers and events appear as
 * scripts in backend.evaluated, each beginning with the label of its web view. A call has to pass
 * headers, key and permission before its body is read.
 */
#include "shell/bridge/bridge.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "policy/invoke_key.h"
#include "shell/commands/channel.h"
#include "shell/event_bus.h"
#include "shell/limits.h"
#include "tests/shell/bridge_shell.h"

namespace kv {
namespace {

using testing::BridgeShell;
using ::testing::HasSubstr;
using ::testing::Not;

// The shell's own origin; pages from it count as local.
constexpr const char* kLocal = "kvapp://localhost";
// Counts as a remote origin although it is on this machine, so the local grants do not cover it.
constexpr const char* kService = "http://127.0.0.1:47613";

// Builds the request path from a command name by percent-encoding all but letters, digits, "-",
// "_" and ".". "plugin:app|version" becomes "/plugin%3Aapp%7Cversion".
std::string encode_path(std::string_view command) {
  std::string out = "/";
  // Unsigned, because isalnum is undefined for negative values and %02X would print a negative
  // char with too many digits.
  for (unsigned char c : command) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
      out.push_back(static_cast<char>(c));
    } else {
      // Room for "%", two hex digits and the closing zero.
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}

// A reader for calls that must never reach a command: WebKit can crash on
// reading the body of such a request.
Result<std::string> forbidden_body(std::size_t) {
  // Fails the test from inside the handler, wherever the read happens; the returned error just
  // lets the handler finish.
  ADD_FAILURE() << "the body of a call that goes to no command was read";
  return make_error("forbidden");
}

// Makes a request that succeeds as it stands for a granted command. Tests then change a single
// part, so the answer can be traced to that part.
IpcRequest post(const BridgeShell& shell, std::string_view command, std::string origin = kLocal,
                std::string body = "{}", std::string type = "application/json") {
  IpcRequest request;
  request.method = "POST";
  request.path = encode_path(command);
  // Two names are written in another case than the bridge's messages use, so these calls work only
  // while header lookup ignores case.
  request.headers = {{"Origin", origin},
                     {"kv-invoke-key", shell.key()},
                     {"KV-Callback", "11"},
                     {"KV-ERROR", "12"},
                     {"Content-Type", type}};
  // Window label first, then web view label. The document number is left at its default and is set
  // by the tests that need it.
  request.labels = {"main", "main"};
  // Gives out at most max bytes, as a stream reader would. The body is captured by value because
  // the reader runs after this function has returned.
  request.read_body = [body](std::size_t max) { return Result<std::string>(body.substr(0, max)); };
  return request;
}

// Removes a header whatever its case. A test that wants another value must drop the old header
// before adding its own, or the request would carry both.
void drop_header(IpcRequest& request, std::string_view name) {
  std::erase_if(request.headers, [&](const auto& h) {
    return std::equal(h.first.begin(), h.first.end(), name.begin(), name.end(),
                      [](char a, char b) { return std::tolower(a) == std::tolower(b); });
  });
}

// Collects answers instead of keeping the last, so that a second answer to one request is noticed.
// The sink keeps a pointer to this object, which must outlive any call still pending.
struct Answers {
  std::vector<IpcResponse> got;
  IpcRespond sink() {
    return [this](IpcResponse r) { got.push_back(std::move(r)); };
  }
};

// Sends one request and plays the main thread until it is answered.
IpcResponse call(BridgeShell& shell, IpcRequest request) {
  Answers answers;
  handle_ipc_request(shell.app, std::move(request), answers.sink());
  // Some calls are answered before the handler returns; the condition is then true already.
  EXPECT_TRUE(shell.backend.run_main_until([&] { return !answers.got.empty(); }));
  EXPECT_EQ(answers.got.size(), 1u);
  // After a failure above, an empty response is returned so that the caller's checks fail normally
  // instead of reading from an empty vector.
  return answers.got.empty() ? IpcResponse{} : answers.got.front();
}

std::string header(const IpcResponse& r, std::string_view name) {
  const std::string* value = find_header(r.headers, name);
  return value ? *value : "<none>";
}

// The shape shared by error answers: the message as a JSON string, marked "error" in KV-Response.
// That header must be exposed, because a page reading across origins would otherwise not see it.
void expect_error(const IpcResponse& r, std::string_view message) {
  EXPECT_EQ(header(r, "KV-Response"), "error");
  EXPECT_EQ(r.content_type, "application/json");
  EXPECT_EQ(r.body, nlohmann::json(std::string(message)).dump());
  EXPECT_EQ(header(r, "Access-Control-Allow-Origin"), "*");
  EXPECT_EQ(header(r, "Access-Control-Expose-Headers"), "KV-Response");
}

TEST(InvokeKey, TwentyZ85CharactersFreshEachTimeButOnePerProcess) {
  // The 85 characters a key may use. Neither a quote nor a backslash is among them, so a key can
  // be put into a JSON string as it is.
  const std::string alphabet =
      "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
  const std::string a = generate_invoke_key(), b = generate_invoke_key();
  EXPECT_EQ(a.size(), 20u);
  EXPECT_EQ(a.find_first_not_of(alphabet), std::string::npos);
  EXPECT_NE(a, b);
  // Compares addresses, not text: both calls must return the same object.
  EXPECT_EQ(&process_invoke_key(), &process_invoke_key());
  BridgeShell shell;
  EXPECT_EQ(shell.key(), process_invoke_key());
}

TEST(IpcScheme, OnlyPostAndOptions) {
  BridgeShell shell;
  // "post" in lower case is refused as well, so the method is compared exactly.
  for (const char* method : {"GET", "PUT", "DELETE", "post"}) {
    IpcRequest request = post(shell, "plugin:app|version");
    request.method = method;
    request.read_body = forbidden_body;
    IpcResponse r = call(shell, std::move(request));
    EXPECT_EQ(r.status, 405) << method;
    EXPECT_EQ(r.content_type, "text/plain");
    EXPECT_EQ(r.body, "only POST and OPTIONS are allowed");
    EXPECT_EQ(header(r, "Access-Control-Allow-Origin"), "*");
  }

  // Built by hand without a key, an Origin or callback ids: a browser sends its preflight without
  // the page's custom headers, so none may be required here.
  IpcRequest preflight;
  preflight.method = "OPTIONS";
  preflight.path = "/anything";
  preflight.read_body = forbidden_body;
  IpcResponse r = call(shell, std::move(preflight));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "");
  EXPECT_EQ(header(r, "Access-Control-Allow-Headers"), "*");
  EXPECT_EQ(header(r, "Access-Control-Allow-Origin"), "*");
}

TEST(IpcScheme, MissingOrMalformedHeadersAreNamed) {
  BridgeShell shell;
  struct Case {
    const char* header;
    const char* value;  // nullptr: header left out
    const char* message;
  };
  // Ids must be plain decimal digits that fit in 32 bits. 4294967296 is 2^32, one more than fits;
  // a sign, a space, a fraction or an empty value is malformed.
  const Case cases[] = {
      {"KV-Invoke-Key", nullptr, "missing KV-Invoke-Key header"},
      {"Origin", nullptr, "missing Origin header"},
      {"KV-Callback", nullptr, "missing KV-Callback header"},
      {"KV-Error", nullptr, "missing KV-Error header"},
      {"KV-Callback", "abc", "invalid KV-Callback header"},
      {"KV-Callback", "-1", "invalid KV-Callback header"},
      {"KV-Callback", "", "invalid KV-Callback header"},
      {"KV-Callback", "4294967296", "invalid KV-Callback header"},
      {"KV-Error", "1.5", "invalid KV-Error header"},
      {"KV-Error", " 7", "invalid KV-Error header"},
      {"Origin", "not a url", "invalid Origin header"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.header) + " = " + (c.value ? c.value : "(missing)"));
    IpcRequest request = post(shell, "plugin:app|version");
    // Header errors must be found before the body is touched.
    request.read_body = forbidden_body;
    drop_header(request, c.header);
    if (c.value) request.headers.emplace_back(c.header, c.value);
    expect_error(call(shell, std::move(request)), c.message);
  }
  // The largest id is still an id.
  IpcRequest request = post(shell, "plugin:app|version");
  // 4294967295 is 2^32 - 1, the upper end of the range that the table above steps over.
  drop_header(request, "KV-Error");
  request.headers.emplace_back("KV-Error", "4294967295");
  EXPECT_EQ(header(call(shell, std::move(request)), "KV-Response"), "ok");
}

TEST(IpcScheme, WrongInvokeKeyIsDroppedWithOneLineThatShowsNoKey) {
  BridgeShell shell;
  std::string wrong = shell.key();
  // Swaps the first character for one that is sure to differ and keeps the length, so this key can
  // be told from the right one only by its content.
  wrong[0] = wrong[0] == 'x' ? 'y' : 'x';
  // Covers a key of the right length, one that is too short and an empty one. The last is a wrong
  // key, not a missing header, and gets no error message.
  for (const std::string& key : {wrong, std::string("short"), std::string()}) {
    IpcRequest request = post(shell, "plugin:app|version");
    request.read_body = forbidden_body;
    drop_header(request, "KV-Invoke-Key");
    request.headers.emplace_back("KV-Invoke-Key", key);
    Answers answers;
    ::testing::internal::CaptureStderr();
    // Called directly and not through call(), because the stderr capture must span the handler and
    // the queued work.
    handle_ipc_request(shell.app, std::move(request), answers.sink());
    shell.backend.run_main_tasks();
    const std::string err = ::testing::internal::GetCapturedStderr();
    // Finished at once, and with nothing the page's transport takes as an
    // answer (nor as a failed request that it would send again elsewhere).
    ASSERT_EQ(answers.got.size(), 1u);
    const IpcResponse& r = answers.got.front();
    EXPECT_EQ(r.status, 403);
    EXPECT_EQ(r.body, "");
    EXPECT_EQ(header(r, "KV-Response"), "dropped");
    EXPECT_EQ(header(r, "Access-Control-Allow-Origin"), "*");
    EXPECT_EQ(header(r, "Access-Control-Expose-Headers"), "KV-Response");
    EXPECT_THAT(err, HasSubstr("plugin:app|version"));
    // One newline means one log line. It names the command, which helps when debugging, but must
    // not contain the real key.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
    EXPECT_THAT(err, Not(HasSubstr(shell.key())));
  }
}

TEST(IpcScheme, RemotePagesMayCallNothingAndTheirBodiesAreNeverRead) {
  BridgeShell shell;
  // A mix of granted, ungranted and unknown commands and one without a plugin. They all get the
  // same refusal, so a remote page cannot learn from it which commands exist.
  const char* commands[] = {"plugin:window|title", "plugin:window|set_title",
                            "plugin:nobody|nothing", "plugin:opener|open_url", "version"};
  // "null" is what a browser sends as the Origin of an opaque document, such as a sandboxed frame.
  const char* origins[] = {kService, "https://app.example.com", "null"};
  for (const char* origin : origins) {
    for (const char* command : commands) {
      SCOPED_TRACE(std::string(origin) + " " + command);
      IpcRequest request = post(shell, command, origin);
      request.read_body = forbidden_body;
      expect_error(call(shell, std::move(request)),
                   "Command " + std::string(command) + " not allowed by ACL");
    }
  }
  // A frame of the service inside a local page is still the service: the
  // caller is the frame's origin, and a Referer of another origin is ignored.
  IpcRequest framed = post(shell, "plugin:app|version", kService);
  framed.headers.emplace_back("Referer", "kvapp://localhost/index.html");
  framed.read_body = forbidden_body;
  expect_error(call(shell, std::move(framed)), "Command plugin:app|version not allowed by ACL");
  // Another host of the shell's scheme is not the shell's own origin.
  IpcRequest other_host = post(shell, "plugin:app|version", "kvapp://evil");
  other_host.read_body = forbidden_body;
  expect_error(call(shell, std::move(other_host)), "Command plugin:app|version not allowed by ACL");
}

TEST(IpcScheme, LocalPageCallsAGrantedCommand) {
  BridgeShell shell;
  IpcRequest request = post(shell, "plugin:app|version");
  request.headers.emplace_back("Referer", "kvapp://localhost/index.html");
  IpcResponse r = call(shell, std::move(request));
  EXPECT_EQ(r.status, 200);
  // The body is JSON, so the version arrives with its quotes.
  EXPECT_EQ(r.body, "\"0.1.0\"");
  EXPECT_EQ(r.content_type, "application/json");
  EXPECT_EQ(header(r, "Content-Type"), "application/json");
  EXPECT_EQ(header(r, "KV-Response"), "ok");
  EXPECT_EQ(header(r, "Access-Control-Allow-Origin"), "*");
  EXPECT_EQ(header(r, "Access-Control-Expose-Headers"), "KV-Response");
}

// body_read shows how far a call got. Refusals by the policy, and unknown names without a plugin,
// end before the body is read; granted plugin commands have it read even if the plugin then turns
// out not to know the command.
TEST(IpcScheme, GateAndLookupErrorsFromALocalPage) {
  BridgeShell shell;
  struct Case {
    const char* command;
    const char* message;
    bool body_read;
  };
  const Case cases[] = {
      {"plugin:opener", "Command plugin:opener not allowed by ACL", false},
      {"plugin:window|set_title", "Command plugin:window|set_title not allowed by ACL", false},
      {"plugin:opener|open_path", "Command plugin:opener|open_path not allowed by ACL", false},
      {"frobnicate", "Command frobnicate not found", false},
      // Granted, but no such command exists in this program.
      {"plugin:menu|new", "Command new not found", true},
      {"plugin:app|bundle_type", "Command bundle_type not found", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    IpcRequest request = post(shell, c.command);
    bool read = false;
    // Notes the read instead of failing on it, since some rows expect one. Capturing by reference
    // works because call() does not return before the answer is there.
    request.read_body = [&read](std::size_t) {
      read = true;
      return Result<std::string>(std::string("{}"));
    };
    expect_error(call(shell, std::move(request)), c.message);
    EXPECT_EQ(read, c.body_read);
  }
  // The grant is for the window "main" only.
  IpcRequest elsewhere = post(shell, "plugin:app|version");
  // Same page origin and same command as a call that succeeds; only the labels differ.
  elsewhere.labels = {"other", "other"};
  elsewhere.read_body = forbidden_body;
  expect_error(call(shell, std::move(elsewhere)), "Command plugin:app|version not allowed by ACL");
}

// Stands in for the image group: from_bytes echoes its raw bytes (or a JSON
// list of numbers as bytes); from_path waits until the test lets it go.
class EchoImages final : public Plugin {
 public:
  // Has the name of the real image group, so replace_plugin removes that one and puts this in its
  // place.
  std::string_view name() const override { return "image"; }
  std::optional<CommandReply> handle_command(AppHandle&, const CommandRequest& call) override {
    if (call.command == "from_bytes") {
      // raw_body is set when the content type is not JSON; otherwise the parsed body is in args.
      if (call.raw_body) return CommandReply::bytes(*call.raw_body);
      std::string bytes;
      for (const auto& n : call.args) bytes.push_back(static_cast<char>(n.get<int>()));
      return CommandReply::bytes(bytes);
    }
    if (call.command == "from_path") {
      // The wait gives up the mutex while it sleeps, so the test can read started and release()
      // can set released.
      std::unique_lock lock(mutex);
      started = true;
      cv.notify_all();
      cv.wait(lock, [&] { return released; });
      return CommandReply::success("slow");
    }
    if (call.command == "size") return CommandReply::success("fast");
    return std::nullopt;
  }
  // Needed once for each object whose from_path has been called: the wait has no time limit, so
  // the worker would otherwise never return.
  void release() {
    std::lock_guard lock(mutex);
    released = true;
    cv.notify_all();
  }
  // Guards started and released, which the worker and the test thread both use.
  std::mutex mutex;
  std::condition_variable cv;
  bool started = false, released = false;
};

TEST(IpcScheme, BodiesByContentType) {
  BridgeShell shell;
  shell.replace_plugin(std::make_shared<EchoImages>());
  // The length is given because the text begins with a zero byte: three bytes and the nine
  // characters "{not json" make 12. Parsed as JSON it would fail, so getting it back shows that it
  // was passed on raw.
  const std::string bytes("\x00\x01\xff{not json", 12);
  IpcResponse raw = call(
      shell, post(shell, "plugin:image|from_bytes", kLocal, bytes, "application/octet-stream"));
  EXPECT_EQ(header(raw, "KV-Response"), "ok");
  EXPECT_EQ(raw.content_type, "application/octet-stream");
  EXPECT_EQ(raw.body, bytes);

  // A charset parameter after the type must not keep the body from being read as JSON. 104 and 105
  // are the codes of "h" and "i".
  IpcResponse list = call(shell, post(shell, "plugin:image|from_bytes", kLocal, "[104,105]",
                                      "application/json; charset=utf-8"));
  EXPECT_EQ(list.body, "hi");

  expect_error(call(shell, post(shell, "plugin:image|from_bytes", kLocal, "{oops")),
               "invalid JSON body");

  IpcRequest unreadable = post(shell, "plugin:image|from_bytes");
  // An error from the reader reaches the page with its own message, not as a JSON error.
  unreadable.read_body = [](std::size_t) {
    return Result<std::string>(make_error("body stream broke"));
  };
  expect_error(call(shell, std::move(unreadable)), "body stream broke");
}

TEST(IpcScheme, ASlowCommandDoesNotHoldUpAnother) {
  BridgeShell shell;
  auto images = std::make_shared<EchoImages>();
  shell.replace_plugin(images);
  Answers slow, fast;
  // Called directly because call() would wait for the answer, and this one cannot come before
  // release().
  handle_ipc_request(shell.app, post(shell, "plugin:image|from_path"), slow.sink());
  {
    // Waits until the slow command is really running, or the fast one might simply get ahead of
    // it. The limit of ten seconds turns a hang into a failure.
    std::unique_lock lock(images->mutex);
    ASSERT_TRUE(
        images->cv.wait_for(lock, std::chrono::seconds(10), [&] { return images->started; }));
  }
  handle_ipc_request(shell.app, post(shell, "plugin:image|size"), fast.sink());
  EXPECT_TRUE(shell.backend.run_main_until([&] { return !fast.got.empty(); }));
  ASSERT_EQ(fast.got.size(), 1u);
  EXPECT_EQ(fast.got[0].body, "\"fast\"");
  // Shows that the fast answer overtook the slow one and that the slow one is still held.
  EXPECT_TRUE(slow.got.empty());

  images->release();
  EXPECT_TRUE(shell.backend.run_main_until([&] { return !slow.got.empty(); }));
  ASSERT_EQ(slow.got.size(), 1u);
  EXPECT_EQ(slow.got[0].body, "\"slow\"");
}

// Calls answered from values at hand go out before the request handler
// returns, on the thread it runs on; a plugin's own commands take the
// worker and come back through the main thread's queue.
TEST(IpcScheme, OnlyCommandsThatAnswerAtOnceSkipTheWorker) {
  BridgeShell shell;
  shell.replace_plugin(std::make_shared<EchoImages>());
  struct Case {
    const char* command;
    std::string body;
    bool at_once;
    const char* answer;
  };
  // The unknown command counts as at hand too: the plugin reports that it has no such command, and
  // the error goes out without a trip through the worker.
  const Case cases[] = {
      {"plugin:app|version", "{}", true, "\"0.1.0\""},
      {"plugin:path|join", R"({"paths":["a","b"]})", true, "\"a/b\""},
      {"plugin:app|bundle_type", "{}", true, "\"Command bundle_type not found\""},
      {"plugin:image|size", "{}", false, "\"fast\""},
      {"plugin:window|is_maximized", "{}", false, "false"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    Answers answers;
    handle_ipc_request(shell.app, post(shell, c.command, kLocal, c.body), answers.sink());
    // Counted before the main-thread queue has run. An answer that came through the worker would
    // still be waiting there, so the count tells which way it took.
    EXPECT_EQ(answers.got.size(), c.at_once ? 1u : 0u);
    EXPECT_TRUE(shell.backend.run_main_until([&] { return !answers.got.empty(); }));
    ASSERT_EQ(answers.got.size(), 1u);
    EXPECT_EQ(answers.got[0].body, c.answer);
  }
}

TEST(IpcScheme, EventsReachTheWebViewsThatListen) {
  BridgeShell shell;
  std::vector<std::string> native;
  // A listener inside the shell, next to the page's, shows that one emit serves both kinds.
  shell.app.events().listen("kv://resize", [&](const Event& e) { native.push_back(e.payload); });

  // The page chooses the handler number, and that number is the event id: it comes back as the
  // answer and is what unlisten takes.
  IpcRequest listen = post(shell, "plugin:event|listen", kLocal,
                           R"({"event":"kv://resize","target":{"kind":"Any"},"handler":42})");
  IpcResponse r = call(shell, std::move(listen));
  EXPECT_EQ(r.body, "42");
  // The script that registers the handler in the page is queued apart from the answer, so the
  // queue is run once more before looking.
  shell.backend.run_main_tasks();
  ASSERT_EQ(shell.backend.evaluated.size(), 1u);
  EXPECT_EQ(shell.backend.evaluated[0],
            R"(main (window.__KV_LISTENERS__["kv://resize"] ||= {})[42] = {handlerId: 42})");

  // Emitted from the other web view of the window: only "main" listens.
  IpcRequest emit = post(shell, "plugin:event|emit", kLocal,
                         R"({"event":"kv://resize","payload":{"width":800}})");
  // Window "main", web view "side". The event goes to the web views that listen, not to the one
  // that sent it.
  emit.labels = {"main", "side"};
  EXPECT_EQ(header(call(shell, std::move(emit)), "KV-Response"), "ok");
  shell.backend.run_main_tasks();
  ASSERT_EQ(shell.backend.evaluated.size(), 2u);
  EXPECT_EQ(
      shell.backend.evaluated[1],
      R"(main window.__KV_DISPATCH__({"event":"kv://resize","payload":{"width":800},"ids":[42]}))");
  // Native listeners receive the payload as JSON text, not as a parsed value.
  EXPECT_EQ(native, (std::vector<std::string>{R"({"width":800})"}));

  EXPECT_EQ(header(call(shell, post(shell, "plugin:event|unlisten", kLocal,
                                    R"({"event":"kv://resize","eventId":42})")),
                   "KV-Response"),
            "ok");
  EXPECT_EQ(header(call(shell, post(shell, "plugin:event|emit", kLocal,
                                    R"({"event":"kv://resize","payload":1})")),
                   "KV-Response"),
            "ok");
  shell.backend.run_main_tasks();
  // Still two scripts, because the page no longer listens. The native listener was not removed and
  // has now heard both events.
  EXPECT_EQ(shell.backend.evaluated.size(), 2u);
  EXPECT_EQ(native.size(), 2u);

  expect_error(call(shell, post(shell, "plugin:event|listen", kLocal,
                                R"({"event":"bad name","handler":1})")),
               "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`");
}

TEST(IpcScheme, EmitToReachesOnlyTheTarget) {
  BridgeShell shell;
  // Both web views listen for the same event with different ids, so a script sent to the wrong one
  // would be visible.
  shell.app.events().listen_page("main", "ping", 1);
  shell.app.events().listen_page("side", "ping", 2);
  // The target may be a bare label or an object with kind and label; both must reach "side" alone.
  // As no payload is given, it is delivered as null.
  for (const char* target : {R"("side")", R"({"kind":"Webview","label":"side"})"}) {
    shell.backend.evaluated.clear();
    IpcResponse r = call(shell, post(shell, "plugin:event|emit_to", kLocal,
                                     std::string(R"({"event":"ping","target":)") + target + "}"));
    EXPECT_EQ(header(r, "KV-Response"), "ok") << r.body;
    shell.backend.run_main_tasks();
    EXPECT_EQ(shell.backend.evaluated,
              (std::vector<std::string>{
                  R"(side window.__KV_DISPATCH__({"event":"ping","payload":null,"ids":[2]}))"}));
  }
}

// Writes a record with callback id 11 and error id 12. The payload is inserted as raw JSON text,
// so callers can choose its type.
std::string channel_record(const BridgeShell& shell, std::string_view command,
                           std::string payload = "{}") {
  return R"({"cmd":)" + nlohmann::json(std::string(command)).dump() + R"(,"invokeKey":")" +
         shell.key() + R"(","callback":11,"error":12,"payload":)" + payload +
         R"(,"options":{"firstTransportBlocked":true}})";
}

// Hands one record to the channel and plays the main thread until a script
// runs (or not: `expect_answer` false waits only for queued work).
std::vector<std::string> channel(BridgeShell& shell, const std::string& text,
                                 std::string_view page = "kvapp://localhost/index.html",
                                 bool expect_answer = true) {
  // Clears earlier scripts, so the returned list holds only what this record caused.
  shell.backend.evaluated.clear();
  // The page is passed both as sender and as the document on show, so the comparison of the two
  // passes and the test sees the later steps.
  handle_channel_message(shell.app, text, {"main", "main", shell.app.events().document("main")},
                         page, page);
  if (expect_answer) {
    EXPECT_TRUE(shell.backend.run_main_until([&] { return !shell.backend.evaluated.empty(); }));
  } else {
    shell.backend.run_main_tasks();
  }
  return shell.backend.evaluated;
}

TEST(MessageChannel, AnswersThroughThePageCallbacks) {
  BridgeShell shell;
  shell.replace_plugin(std::make_shared<EchoImages>());
  using V = std::vector<std::string>;
  // A success runs callback 11 and an error runs callback 12, each with a JSON value as its
  // argument.
  EXPECT_EQ(channel(shell, channel_record(shell, "plugin:app|version")),
            V{R"(main window.__KV__.callbacks.run(11, "0.1.0"))"});
  EXPECT_EQ(
      channel(shell, channel_record(shell, "plugin:app|version"), "https://app.example.com/app"),
      V{R"(main window.__KV__.callbacks.run(12, "Command plugin:app|version not allowed by ACL"))"});
  // A script cannot carry raw bytes, so a byte answer is written out as a list of numbers.
  EXPECT_EQ(channel(shell, channel_record(shell, "plugin:image|from_bytes", "[0,255,7]")),
            V{"main window.__KV__.callbacks.run(11, [0,255,7])"});
}

TEST(MessageChannel, MalformedOrUnkeyedRecordsAreDropped) {
  BridgeShell shell;
  std::string wrong_key = channel_record(shell, "plugin:app|version");
  // Puts 20 other characters in place of the key, leaving the length and the rest of the record as
  // they were.
  wrong_key.replace(wrong_key.find(shell.key()), shell.key().size(), std::string(20, 'x'));
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(channel(shell, wrong_key, "kvapp://localhost/", false).empty());
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(err, HasSubstr("plugin:app|version"));
  EXPECT_THAT(err, Not(HasSubstr(shell.key())));

  const std::string key = "\"" + shell.key() + "\"";
  // Each text breaks one rule: JSON at all, an object, a command, ids that are numbers from 0 to
  // 2^32 - 1, options that are an object, a key. Without a usable record there is no callback to
  // answer through.
  const std::string malformed[] = {
      "not json",
      "[1,2]",
      R"({"callback":11,"error":12,"payload":{},"invokeKey":)" + key + "}",
      R"({"cmd":"plugin:app|version","callback":-1,"error":12,"invokeKey":)" + key + "}",
      R"({"cmd":"plugin:app|version","callback":"11","error":12,"invokeKey":)" + key + "}",
      R"({"cmd":"plugin:app|version","callback":11,"error":4294967296,"invokeKey":)" + key + "}",
      R"({"cmd":"plugin:app|version","callback":11,"error":12,"options":3,"invokeKey":)" + key +
          "}",
      R"({"cmd":"plugin:app|version","callback":11,"error":12})",
  };
  for (const std::string& text : malformed) {
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(channel(shell, text, "kvapp://localhost/", false).empty()) << text;
    // Malformed records leave no log line either; a line is written only when a well-formed record
    // has the wrong key.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << text;
  }
}

TEST(EventDelivery, PayloadsThatAreNotJsonCannotBecomeScript) {
  // The payload is pasted into a script. This text is not valid JSON, so it is turned into a
  // quoted string and cannot close the call.
  EXPECT_EQ(event_dispatch_script("x", "1);alert(1", {3}),
            R"(window.__KV_DISPATCH__({"event":"x","payload":"1);alert(1","ids":[3]}))");
  EXPECT_EQ(
      event_dispatch_script("x", R"(["kestrovane://auth?token=\u2028"])", {1, 2}),
      R"(window.__KV_DISPATCH__({"event":"x","payload":["kestrovane://auth?token=\u2028"],"ids":[1,2]}))");
}

// ---- hostile input --------------------------------------------------------------

std::string deep_array(std::size_t depth) {
  // A depth of 3 gives "[[[]]]": valid JSON with nothing in it but nesting.
  return std::string(depth, '[') + std::string(depth, ']');
}

TEST(IpcScheme, OversizedAndDeeplyNestedBodiesGetAnErrorAnswer) {
  BridgeShell shell;
  shell.replace_plugin(std::make_shared<EchoImages>());
  // The reader is asked for one byte past the limit, never the whole body.
  std::size_t asked = 0;
  IpcRequest big =
      post(shell, "plugin:image|from_bytes", kLocal,
           std::string(limits::kMaxRequestBody + 4096, 'x'), "application/octet-stream");
  auto whole = big.read_body;
  // Wraps the original reader to note how many bytes the bridge asks for.
  big.read_body = [&asked, whole](std::size_t max) {
    asked = max;
    return whole(max);
  };
  expect_error(call(shell, std::move(big)), "request body larger than 4194304 bytes");
  // The extra byte tells a body that is too long from one of exactly the limit, which the next
  // call shows to be accepted.
  EXPECT_EQ(asked, limits::kMaxRequestBody + 1);

  IpcResponse at_limit =
      call(shell, post(shell, "plugin:image|from_bytes", kLocal,
                       std::string(limits::kMaxRequestBody, 'y'), "application/octet-stream"));
  EXPECT_EQ(header(at_limit, "KV-Response"), "ok");
  EXPECT_EQ(at_limit.body.size(), limits::kMaxRequestBody);

  // 129 is the first depth past the limit; 300000 would take a parser that recurses per level very
  // deep into its stack.
  for (std::size_t depth : {std::size_t{129}, std::size_t{300000}}) {
    SCOPED_TRACE(depth);
    expect_error(call(shell, post(shell, "plugin:image|from_bytes", kLocal, deep_array(depth))),
                 "JSON body nested deeper than 128 levels");
  }
}

TEST(IpcScheme, ChannelFetchTakesItsIdFromAHeaderAndNeverReadsTheBody) {
  BridgeShell shell;
  // Only channel 7 has data, so a fetch from any other channel finds nothing.
  shell.app.state<ChannelQueue>()->push(7, "queued bytes");
  auto fetch = [&](const char* origin, const char* id) {
    IpcRequest request = post(shell, "plugin:__kv-channel|fetch", origin);
    // Stands for a Blob body: reading it would crash WebKit.
    request.read_body = forbidden_body;
    // A null id leaves the header out altogether.
    if (id) request.headers.emplace_back("KV-Channel-Id", id);
    return call(shell, std::move(request));
  };
  // The calls come from a remote origin and still get past the permission check: the errors are
  // about the channel id, not the ACL.
  expect_error(fetch(kService, nullptr), "missing KV-Channel-Id header");
  expect_error(fetch(kService, "seven"), "invalid KV-Channel-Id header");
  expect_error(fetch(kService, "8"), "no data queued on channel 8");
  IpcResponse r = fetch(kService, "7");
  EXPECT_EQ(header(r, "KV-Response"), "ok");
  EXPECT_EQ(r.body, "queued bytes");
}

TEST(IpcScheme, WrongKeyLinesAreThrottled) {
  BridgeShell shell;
  ::testing::internal::CaptureStderr();
  for (int i = 0; i < 200; ++i) {
    IpcRequest request = post(shell, "plugin:app|version");
    request.read_body = forbidden_body;
    drop_header(request, "KV-Invoke-Key");
    request.headers.emplace_back("KV-Invoke-Key", "wrong");
    Answers answers;
    handle_ipc_request(shell.app, std::move(request), answers.sink());
    ASSERT_EQ(answers.got.size(), 1u);
    // The limit is on log lines only; each of the 200 calls is still answered as dropped.
    EXPECT_EQ(header(answers.got.front(), "KV-Response"), "dropped");
  }
  const std::string err = ::testing::internal::GetCapturedStderr();
  // Expects exactly the burst: the first kWrongKeyBurst calls are logged and the rest of this
  // quick loop is silent.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'),
            static_cast<std::ptrdiff_t>(limits::kWrongKeyBurst));
}

// Takes the key as an argument and puts the payload last, so a reader going from left to right has
// seen key, callback and error id before any nesting.
std::string keyed_record(const std::string& key, std::string payload) {
  return R"({"cmd":"plugin:app|version","invokeKey":")" + key +
         R"(","callback":11,"error":12,"payload":)" + payload + "}";
}

TEST(MessageChannel, DeepOrOversizedRecordsNeverBuildAValue) {
  BridgeShell shell;
  using V = std::vector<std::string>;
  const std::string deep = std::string(300000, '[') + std::string(300000, ']');
  // With the key and error id shown first, the page hears why.
  EXPECT_EQ(channel(shell, keyed_record(shell.key(), deep)),
            V{R"(main window.__KV__.callbacks.run(12, "JSON nested deeper than 128 levels"))"});
  // A wrong key stops the scan before the payload: one line, no answer.
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(channel(shell, keyed_record(std::string(20, 'x'), deep), "kvapp://localhost/", false)
                  .empty());
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("plugin:app|version"));
  // Nesting before the key or the error id: nobody to answer.
  const std::string deep_first = R"({"payload":)" + deep + R"(,"cmd":"plugin:app|version",)" +
                                 R"("invokeKey":")" + shell.key() +
                                 R"(","callback":11,"error":12})";
  EXPECT_TRUE(channel(shell, deep_first, "kvapp://localhost/", false).empty());
  // Larger than the limit: dropped unread, however well-formed.
  const std::string padding(limits::kMaxChannelRecord, ' ');
  // Trailing blanks are legal JSON, so nothing but the size can be the reason for dropping this
  // record.
  EXPECT_TRUE(channel(shell, keyed_record(shell.key(), "{}" + padding), "kvapp://localhost/", false)
                  .empty());
  // The same helper with a small payload works, so the drops above were not caused by the form of
  // the record.
  EXPECT_EQ(channel(shell, keyed_record(shell.key(), "{}")),
            V{R"(main window.__KV__.callbacks.run(11, "0.1.0"))"});
}

TEST(MessageChannel, RecordsAreJudgedByTheDocumentThatSentThem) {
  BridgeShell shell;
  // All rows send this same record with a valid key; only the two addresses decide what happens.
  const std::string record = channel_record(shell, "plugin:app|version");
  const std::string ok = R"(main window.__KV__.callbacks.run(11, "0.1.0"))";
  const std::string refused =
      R"(main window.__KV__.callbacks.run(12, "Command plugin:app|version not allowed by ACL"))";
  struct Case {
    const char* name;
    // The address of the page that posted the record. It must have the same origin as the document
    // on show before the record is considered.
    const char* sender;
    const char* document;
    std::optional<std::string> answer;  // nullopt: dropped
  };
  // Path, query and fragment may differ between the two addresses, but scheme, host and port may
  // not. A match is only the first step: the service page and "about:blank" match themselves and
  // are then refused by the policy, as neither is local.
  const Case cases[] = {
      {"own page", "kvapp://localhost/", "kvapp://localhost/", ok},
      {"own page after pushState", "kvapp://localhost/a/b?c#d", "kvapp://localhost/", ok},
      {"service page", "http://127.0.0.1:47613/app", "http://127.0.0.1:47613/app", refused},
      // The service page goes on posting while the web view moves to the
      // shell's own page: never local, and dropped once the new page is shown.
      {"leaving page, new one committed", "http://127.0.0.1:47613/app", "kvapp://localhost/",
       std::nullopt},
      {"other port", "http://127.0.0.1:1/app", "http://127.0.0.1:47613/app", std::nullopt},
      {"another host of the own scheme", "kvapp://evil/", "kvapp://localhost/", std::nullopt},
      {"no sender", "", "kvapp://localhost/", std::nullopt},
      {"nothing committed yet", "kvapp://localhost/", "", std::nullopt},
      {"opaque address, same", "about:blank", "about:blank", refused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shell.backend.evaluated.clear();
    handle_channel_message(shell.app, record, {"main", "main", shell.app.events().document("main")},
                           c.sender, c.document);
    if (c.answer) {
      EXPECT_TRUE(shell.backend.run_main_until([&] { return !shell.backend.evaluated.empty(); }));
      EXPECT_EQ(shell.backend.evaluated, std::vector<std::string>{*c.answer});
    } else {
      shell.backend.run_main_tasks();
      // Dropped means that not even an error is written, since the page now on show is not the one
      // that asked.
      EXPECT_TRUE(shell.backend.evaluated.empty());
    }
  }
}

TEST(Documents, ANewDocumentStartsWithoutTheOldOnesListenersOrReplies) {
  BridgeShell shell;
  EventBus& events = shell.app.events();
  // The number of the document now in the web view. Calls carry it, so later steps can tell
  // whether their page is still there.
  const uint64_t first = events.document("main");
  IpcRequest listen =
      post(shell, "plugin:event|listen", kLocal, R"({"event":"kv://close-requested","handler":5})");
  listen.labels.document = first;
  EXPECT_EQ(call(shell, std::move(listen)).body, "5");
  EXPECT_TRUE(events.page_listens("main", "kv://close-requested"));

  // Stands for a navigation: the number changes and the listeners of the old page are removed.
  events.new_document("main");
  EXPECT_NE(events.document("main"), first);
  EXPECT_FALSE(events.page_listens("main", "kv://close-requested"));

  // A subscription that the old document sent, arriving late, is refused
  // and writes nothing into the new page.
  shell.backend.evaluated.clear();
  IpcRequest late =
      post(shell, "plugin:event|listen", kLocal, R"({"event":"kv://close-requested","handler":6})");
  // Uses the number from before the navigation, as a request would that was on its way when the
  // page changed.
  late.labels.document = first;
  expect_error(call(shell, std::move(late)), "the page that asked to listen is gone");
  shell.backend.run_main_tasks();
  EXPECT_TRUE(shell.backend.evaluated.empty());
  EXPECT_FALSE(events.page_listens("main", "kv://close-requested"));

  // A channel reply for the old document goes nowhere; the same record
  // from the current one is answered.
  const std::string record = channel_record(shell, "plugin:app|version");
  const char* service = "http://127.0.0.1:47613/app";
  // Sender and document agree here, so the address check passes and only the old document number
  // can hold the reply back.
  handle_channel_message(shell.app, record, {"main", "main", first}, service, service);
  shell.backend.run_main_tasks();
  EXPECT_TRUE(shell.backend.evaluated.empty());
  handle_channel_message(shell.app, record, {"main", "main", events.document("main")}, service,
                         service);
  // The refusal is written during the call itself, so it is there without running the queue.
  EXPECT_EQ(shell.backend.evaluated.size(), 1u);
}

// What a page leaves behind until its document goes is bounded: listeners
// per web view, and the length of each name they hold.
TEST(Documents, ListenersHeldForADocumentAreBounded) {
  BridgeShell shell;
  EventBus& events = shell.app.events();
  // Subscribes the way a page does. The document number is read at each call, so it stays right
  // after new_document.
  auto listen = [&](const std::string& event, uint32_t handler) {
    IpcRequest request = post(shell, "plugin:event|listen", kLocal,
                              nlohmann::json{{"event", event}, {"handler", handler}}.dump());
    request.labels.document = events.document("main");
    return call(shell, std::move(request));
  };
  for (uint32_t id = 0; id < limits::kMaxPageListeners; ++id) {
    // Fills the bound directly on the event bus. Only seven names, e0 to e6, are used, which shows
    // that listeners are counted and not names.
    ASSERT_EQ(events.listen_page("main", "e" + std::to_string(id % 7), id),
              EventBus::PageListen::kAdded);
  }
  // One listener past the bound, for an event the page does not listen to yet; it must leave
  // nothing behind.
  expect_error(listen("kv://resize", 5000), "a page holds at most 1024 listeners");
  EXPECT_FALSE(events.page_listens("main", "kv://resize"));
  // Listening again with an id it holds adds nothing and is no error; another
  // web view has a bound of its own.
  EXPECT_EQ(listen("e3", 3).body, "3");
  EXPECT_EQ(events.listen_page("side", "kv://resize", 1), EventBus::PageListen::kAdded);

  events.new_document("main");
  // A new document starts from zero, so the subscription refused above is now accepted.
  EXPECT_EQ(listen("kv://resize", 5000).body, "5000");
  const std::string longest(limits::kMaxListenedEventName, 'n');
  EXPECT_EQ(listen(longest, 1).body, "1");
  // One byte past the limit; the name of exactly 256 bytes was accepted just before.
  expect_error(listen(longest + "n", 2), "an event name to listen to is at most 256 bytes");
}

}  // namespace
}  // namespace kv

/*
 * Opened URLs are delivered to a DeepLinkPlugin as run events, and the tests check what it stores,
 * what it publishes and how it answers commands. ReceiverApp builds an application core around the
 * plugin and stands in for the event loop: deliver() passes texts in, and current() reads the
 * stored list back through the get_current command. A delivery is parsed, sent to pages, sent to
 * native subscribers and then stored, and the tests depend on that order. State lives in the core,
 * so one ReceiverApp serves one test.
 */
#include "plugins/deep_link/deep_link.h"

#include <gtest/gtest.h>

#include "tests/support/fake_backend.h"

namespace kv {
namespace {

using testing::FakeBackend;

// An application with an initialised receiver; the test plays the event loop.
struct ReceiverApp {
  // The configuration must be in the context before the core is made, because initialize() is
  // handed the part filed under "deep-link". The check is an EXPECT since a fatal assertion cannot
  // return from a constructor.
  ReceiverApp() {
    Context context;
    context.config.plugins["deep-link"] = {{"desktop", {{"schemes", {"kestrovane"}}}}};
    core = std::make_shared<AppCore>(std::move(context), backend);
    core->plugins.push_back(receiver);
    AppHandle app(core);
    EXPECT_TRUE(receiver->initialize(app, core->context.config.plugin_config("deep-link")).ok());
  }

  void deliver(std::vector<std::string> texts) {
    AppHandle app(core);
    receiver->on_event(app, {RunEvent::Kind::kOpenedUrls, std::move(texts)});
  }

  // Goes straight to the plugin's handler. An empty optional would mean that the plugin does not
  // know the command; it fails the test here and becomes a failure reply, so the caller can carry
  // on.
  CommandReply call(std::string command, nlohmann::json args = nlohmann::json::object()) {
    AppHandle app(core);
    CommandRequest request;
    request.command = std::move(command);
    request.args = std::move(args);
    auto reply = receiver->handle_command(app, request);
    EXPECT_TRUE(reply.has_value());
    return reply.value_or(CommandReply::failure("<no reply>"));
  }

  nlohmann::json current() {
    const CommandReply reply = call("get_current");
    EXPECT_TRUE(reply.ok);
    return reply.value;
  }

  // Declared before the core, so it exists when the constructor passes it on and is destroyed
  // after this struct's reference to the core.
  FakeBackend backend;
  std::shared_ptr<AppCore> core;
  std::shared_ptr<DeepLinkPlugin> receiver = std::make_shared<DeepLinkPlugin>();
};

TEST(DeepLinkReceiver, CurrentListIsNullThenTheLatestDeliveryOnly) {
  ReceiverApp app;
  EXPECT_TRUE(app.current().is_null());

  // None of the three texts parses, yet the list goes from null to an empty array: null means that
  // nothing was ever delivered, [] that the latest delivery had no usable address.
  app.deliver({"not a url", "", "//no-scheme"});
  EXPECT_EQ(app.current(), nlohmann::json::array());

  // Order kept, unparseable texts dropped, other schemes kept, hrefs in the
  // parser's serialisation.
  app.deliver({"kestrovane://auth?token=a+b", "bad url", "HTTPS://Example.COM/x y",
               "KESTROVANE://Open?url=x", "mailto:someone@example.com"});
  // The parser lowers the scheme in both upper-case addresses, but the host only for https:
  // "Example.COM" becomes "example.com", while "Open" keeps its capital under the custom scheme.
  // The space in the path becomes %20.
  EXPECT_EQ(app.current(),
            nlohmann::json({"kestrovane://auth?token=a+b", "https://example.com/x%20y",
                            "kestrovane://Open?url=x", "mailto:someone@example.com"}));

  app.deliver({"kestrovane://open?url=second"});
  EXPECT_EQ(app.current(), nlohmann::json({"kestrovane://open?url=second"}));

  // Even a delivery with no texts replaces the list, so the previous address does not linger.
  app.deliver({});
  EXPECT_EQ(app.current(), nlohmann::json::array());

  // Other notifications of the loop leave the list alone.
  AppHandle handle(app.core);
  // The event carries a valid address on purpose: the plugin must go by the kind of event, not by
  // whether texts are present.
  app.receiver->on_event(handle, {RunEvent::Kind::kReady, {"kestrovane://auth?token=z"}});
  EXPECT_EQ(app.current(), nlohmann::json::array());
}

TEST(DeepLinkReceiver, PublishesToPagesThenSubscribersThenStoresTheList) {
  ReceiverApp app;
  AppHandle handle(app.core);
  std::vector<std::string> log;
  // The last number in a page entry is how many listener ids were handed over. One page listener
  // is registered, with id 7, so each entry ends in 1.
  handle.events().set_page_delivery(
      [&](const std::string& webview, const Event& event, const std::vector<uint32_t>& ids) {
        log.push_back("page " + webview + " " + event.name + " " + event.payload + " " +
                      std::to_string(ids.size()));
      });
  handle.events().listen_page("main", "deep-link://new-url", 7);
  // The subscriber calls back into the plugin and the event hub while an event is being delivered,
  // so neither may hold a lock that those calls need.
  handle.events().listen("deep-link://new-url", [&](const Event& event) {
    // The replacement comes after the subscribers: this is still the previous list.
    log.push_back("native " + event.payload + " current " + app.current().dump());
    // The page side's lock is released by now: this would deadlock otherwise.
    log.push_back(std::string("page listens ") +
                  (handle.events().page_listens("main", "deep-link://new-url") ? "yes" : "no"));
  });

  app.deliver({"kestrovane://auth?token=1", "https://example.com/"});
  app.deliver({"x", "kestrovane://auth?token=2"});
  // With nothing parseable the event is still published, with [] as its payload, and the list it
  // leaves behind is empty too.
  app.deliver({"unparseable"});
  EXPECT_EQ(
      log,
      (std::vector<std::string>{
          R"(page main deep-link://new-url ["kestrovane://auth?token=1","https://example.com/"] 1)",
          R"(native ["kestrovane://auth?token=1","https://example.com/"] current null)",
          "page listens yes",
          R"(page main deep-link://new-url ["kestrovane://auth?token=2"] 1)",
          R"(native ["kestrovane://auth?token=2"] current ["kestrovane://auth?token=1","https://example.com/"])",
          "page listens yes",
          "page main deep-link://new-url [] 1",
          R"(native [] current ["kestrovane://auth?token=2"])",
          "page listens yes",
      }));
  EXPECT_EQ(app.current(), nlohmann::json::array());
}

TEST(DeepLinkReceiver, RegistrationCommandsCheckTheirArgumentThenRefuse) {
  ReceiverApp app;
  // The argument is checked first: a missing or mistyped protocol gets its own message, and just a
  // well-formed one reaches the platform refusal. The configured scheme is refused like the
  // others.
  for (const char* command : {"register", "unregister", "is_registered"}) {
    SCOPED_TRACE(command);
    for (const char* protocol : {"kestrovane", "https", ""}) {
      const CommandReply reply = app.call(command, {{"protocol", protocol}});
      EXPECT_FALSE(reply.ok);
      EXPECT_EQ(reply.value, "unsupported platform");
    }
    const std::string name(command);
    const CommandReply missing = app.call(command);
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.value, "invalid args `protocol` for command `" + name + "`: command " + name +
                                 " missing required key protocol");
    const CommandReply wrong = app.call(command, {{"protocol", 1}});
    EXPECT_FALSE(wrong.ok);
    EXPECT_TRUE(wrong.value.get<std::string>().starts_with("invalid args `protocol` for command `" +
                                                           name + "`: invalid type"));
  }
  AppHandle handle(app.core);
  // An unknown command gives an empty optional rather than a failure reply, which lets the caller
  // tell "not mine" from "refused".
  EXPECT_FALSE(app.receiver->handle_command(handle, CommandRequest{"get", {}, {}, {}, {}, {}}));
}

TEST(DeepLinkReceiver, KeepsItsConfigurationAndInstallsItsStateOnce) {
  ReceiverApp app;
  AppHandle handle(app.core);
  const auto state = handle.state<DeepLinkState>();
  EXPECT_EQ(state->config(), nlohmann::json({{"desktop", {{"schemes", {"kestrovane"}}}}}));
  EXPECT_FALSE(state->current().has_value());
  // A second plugin object on the same application must fail to initialise. The pointer comparison
  // below shows that the first state, with its configuration, is still the one installed.
  const auto again = DeepLinkPlugin().initialize(handle, nullptr);
  EXPECT_FALSE(again.ok());
  EXPECT_EQ(handle.state<DeepLinkState>(), state);
}

}  // namespace
}  // namespace kv

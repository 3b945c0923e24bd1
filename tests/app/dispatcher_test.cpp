#include "app/deep_link_dispatcher.h"

#include <gtest/gtest.h>

#include "app/config.h"
#include "plugins/opener/opener.h"
#include "tests/support/fake_backend.h"

namespace kv {
namespace {

// Navigations and openings in one log, so that their order shows.
class OrderedBackend : public testing::FakeBackend {
 public:
  Result<void> navigate(const std::string& label, const std::string& url) override {
    actions.push_back("navigate " + label + " " + url);
    return FakeBackend::navigate(label, url);
  }
  std::vector<std::string> actions;
};

// The program's policy, a main web view, and an opener that only records.
struct DispatchApp {
  explicit DispatchApp(bool main_webview = true) {
    Context context;
    context.policy = std::move(build_command_policy()).value();
    core = std::make_shared<AppCore>(std::move(context), backend);
    core->plugins.push_back(std::make_shared<OpenerPlugin>(
        true, [this](std::string_view target, std::optional<std::string_view> program) {
          backend.actions.push_back("open " + std::string(target) +
                                    (program ? " with " + std::string(*program) : ""));
          if (fail_open) return Result<void>(make_error("cannot start"));
          return success();
        }));
    if (main_webview) {
      backend.windows.push_back("main");
      core->webviews.insert("main");
    }
  }

  std::vector<std::string> dispatch(const std::vector<std::string>& links) {
    std::vector<Url> urls;
    for (const auto& link : links) {
      auto url = Url::parse(link);
      EXPECT_TRUE(url.ok()) << link;
      if (url) urls.push_back(std::move(url).value());
    }
    backend.actions.clear();
    handle_deep_link(AppHandle(core), std::move(urls));
    return backend.actions;
  }

  OrderedBackend backend;
  std::shared_ptr<AppCore> core;
  bool fail_open = false;
};

std::string signed_in(std::string_view encoded_token) {
  return "navigate main " + std::string(desktop_auth_url()) +
         "?token=" + std::string(encoded_token);
}

TEST(DeepLinkDispatcher, SignInLinks) {
  struct Case {
    const char* link;
    const char* encoded;  // nullptr: nothing happens
  };
  const Case cases[] = {
      {"kestrovane://auth?token=abc123", "abc123"},
      {"kestrovane://auth?token=a+b", "a+b"},      // "+" is a space, sent on as "+"
      {"kestrovane://auth?token=a%2Bb", "a%2Bb"},  // an escaped plus stays a plus
      {"kestrovane://auth?token=a/b", "a%2Fb"},
      {"kestrovane://auth?token=a=b", "a%3Db"},
      {"kestrovane://auth?token=a%26b", "a%26b"},
      {"kestrovane://auth?token=%20*-._~!", "+*-._%7E%21"},
      {"kestrovane://auth?token=%FF", "%EF%BF%BD"},  // not UTF-8
      {"kestrovane://auth?token=%C3%A9", "%C3%A9"},
      {"kestrovane://auth?token=\xC3\xA9", "%C3%A9"},
      {"kestrovane://auth?token", ""},
      {"kestrovane://auth?token=", ""},
      {"kestrovane://auth?token=first&token=second", "first"},
      {"kestrovane://auth?x=1&&token=t&y", "t"},
      {"kestrovane://auth?Token=x", nullptr},
      {"kestrovane://auth?%74oken=x", "x"},
      {"kestrovane://auth?tok%65n=x", "x"},
      {"kestrovane://auth", nullptr},
      {"kestrovane://auth?", nullptr},
      {"kestrovane://auth?other=1", nullptr},
      // Only scheme, host and query count.
      {"kestrovane://auth/some/path?token=p", "p"},
      {"kestrovane://auth:8080?token=p", "p"},
      {"kestrovane://auth?token=p#fragment&token=q", "p"},
      {"kestrovane://user:secret@auth?token=p", "p"},
      {"KESTROVANE://auth?token=p", "p"},  // schemes are lower-cased by the parser
      // Hosts of this scheme are opaque: no case folding.
      {"kestrovane://AUTH?token=p", nullptr},
      {"kestrovane://Auth?token=p", nullptr},
      {"kestrovane:auth?token=p", nullptr},
      {"kestrovane:///auth?token=p", nullptr},
      {"kestrovane://authx?token=p", nullptr},
      {"https://auth?token=p", nullptr},
      {"kestrovanes://auth?token=p", nullptr},
  };
  DispatchApp app;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    const auto actions = app.dispatch({c.link});
    if (c.encoded) {
      EXPECT_EQ(actions, std::vector<std::string>{signed_in(c.encoded)});
    } else {
      EXPECT_TRUE(actions.empty());
    }
  }
}

TEST(DeepLinkDispatcher, OpenLinks) {
  struct Case {
    const char* link;
    const char* opened;  // nullptr: nothing is opened
  };
  const Case cases[] = {
      {"kestrovane://open?url=https%3A%2F%2Fexample.com%2Fa%3Fb%3Dc%26d%3De%23f",
       "https://example.com/a?b=c&d=e#f"},
      // Unencoded: "&" ends the pair and "+" is a space, which the handler
      // gets as the URL parser writes it.
      {"kestrovane://open?url=https://example.com/a?b=c&d=e", "https://example.com/a?b=c"},
      {"kestrovane://open?url=https://example.com/a+b", "https://example.com/a%20b"},
      {"kestrovane://open?url=tel:%2B1+555+0100", "tel:+1%20555%200100"},
      {"kestrovane://open?url=https%3A%2F%2Fexample.com%2Fa%0Ab", nullptr},
      {"kestrovane://open?url=mailto%3Aa%40example.com%3Fattach%3D%2Fetc%2Fpasswd", nullptr},
      {"kestrovane://open?url=mailto%3Asomeone%40example.com", "mailto:someone@example.com"},
      {"kestrovane://open?url=tel%3A%2B15555550100", "tel:+15555550100"},
      {"kestrovane://open?url=http%3A%2F%2Fa&url=https%3A%2F%2Fb", "http://a/"},
      {"kestrovane://open/path:1?url=https%3A%2F%2Fa#x", "https://a/"},
      // Refused by the scope.
      {"kestrovane://open?url=file%3A%2F%2F%2Fetc%2Fpasswd", nullptr},
      {"kestrovane://open?url=%2Fetc%2Fpasswd", nullptr},
      {"kestrovane://open?url=javascript%3Aalert(1)", nullptr},
      {"kestrovane://open?url=ftp%3A%2F%2Fexample.com", nullptr},
      {"kestrovane://open?url=HTTPS%3A%2F%2Fexample.com", nullptr},
      {"kestrovane://open?url=-x", nullptr},
      {"kestrovane://open?url=", nullptr},
      // No address, or not this host.
      {"kestrovane://open", nullptr},
      {"kestrovane://open?uri=https%3A%2F%2Fa", nullptr},
      {"kestrovane://OPEN?url=https%3A%2F%2Fa", nullptr},
      {"kestrovane:open?url=https%3A%2F%2Fa", nullptr},
  };
  DispatchApp app;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    const auto actions = app.dispatch({c.link});
    if (c.opened) {
      EXPECT_EQ(actions, std::vector<std::string>{"open " + std::string(c.opened)});
    } else {
      EXPECT_TRUE(actions.empty());
    }
  }
}

TEST(DeepLinkDispatcher, ListsRunInOrderAndFailuresStopNothing) {
  DispatchApp app;
  EXPECT_EQ(app.dispatch({"kestrovane://auth?token=one", "kestrovane://open?url=https%3A%2F%2Fa",
                          "https://example.com/", "kestrovane://auth?token=two"}),
            (std::vector<std::string>{signed_in("one"), "open https://a/", signed_in("two")}));
  EXPECT_TRUE(app.dispatch({}).empty());
  EXPECT_TRUE(app.dispatch({"https://example.com/?token=x", "mailto:a@b.c"}).empty());

  app.fail_open = true;
  EXPECT_EQ(app.dispatch({"kestrovane://open?url=https%3A%2F%2Fa", "kestrovane://auth?token=t"}),
            (std::vector<std::string>{"open https://a/", signed_in("t")}));
}

TEST(DeepLinkDispatcher, WithoutTheMainWebViewASignInDoesNothing) {
  DispatchApp app(/*main_webview=*/false);
  EXPECT_EQ(app.dispatch({"kestrovane://auth?token=t", "kestrovane://open?url=https%3A%2F%2Fa"}),
            std::vector<std::string>{"open https://a/"});
  EXPECT_TRUE(app.backend.log.empty());  // no window was created
  EXPECT_TRUE(app.backend.navigations.empty());
}

TEST(DeepLinkNotification, OnlyAnArrayOfAbsoluteUrlsIsHandled) {
  DispatchApp app;
  const char* ignored[] = {
      "",
      "not json",
      "{}",
      "null",
      R"("kestrovane://auth?token=a")",
      R"({"0": "kestrovane://auth?token=a"})",
      R"(["kestrovane://auth?token=a", 5])",
      R"(["kestrovane://auth?token=a", null])",
      R"(["kestrovane://auth?token=a", "relative/path"])",
      R"(["kestrovane://auth?token=a", ["kestrovane://auth?token=b"]])",
      R"(["kestrovane://auth?token=a")",
  };
  for (const char* payload : ignored) {
    SCOPED_TRACE(payload);
    app.backend.actions.clear();
    handle_deep_link_notification(AppHandle(app.core), payload);
    EXPECT_TRUE(app.backend.actions.empty());
  }
  app.backend.actions.clear();
  handle_deep_link_notification(
      AppHandle(app.core),
      R"(["kestrovane://auth?token=a", "https://x/", "kestrovane://auth?token=b"])");
  EXPECT_EQ(app.backend.actions, (std::vector<std::string>{signed_in("a"), signed_in("b")}));
}

}  // namespace
}  // namespace kv

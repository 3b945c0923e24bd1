// The deep-link dispatcher, from a notification's payload to the navigations
// and openings it asks for, with a backend and an opener that only record.
// Whatever arrives, only sign-in pages are loaded in the main web view and
// only addresses that the opener's scope admits are opened. Each line of the
// input is also handed on as a URL, which reaches the dispatcher without a
// JSON wrapping to guess.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/config.h"
#include "app/deep_link_dispatcher.h"
#include "plugins/opener/opener.h"
#include "plugins/opener/scope.h"
#include "policy/policy.h"
#include "shell/app.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/support/fake_backend.h"

namespace kv {
namespace {

struct Fixture {
  Fixture() {
    backend.windows = {"main"};
    core = testing::make_core(backend);
    core->webviews.insert("main");
    core->plugins.push_back(std::make_shared<OpenerPlugin>(
        true, [this](std::string_view target, std::optional<std::string_view> program) {
          KV_FUZZ_CHECK(!program);
          opened.emplace_back(target);
          return success();
        }));
  }
  testing::FakeBackend backend;
  std::shared_ptr<AppCore> core;
  std::vector<std::string> opened;
};

bool token_byte(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '*' ||
         c == '-' || c == '.' || c == '_' || c == '+' || c == '%';
}

void check_actions(Fixture& f, std::size_t urls) {
  KV_FUZZ_CHECK(f.backend.navigations.size() + f.opened.size() <= urls);
  const std::string sign_in = "main " + std::string(desktop_auth_url()) + "?token=";
  for (const auto& navigation : f.backend.navigations) {
    KV_FUZZ_CHECK(navigation.starts_with(sign_in));
    for (const char c : std::string_view(navigation).substr(sign_in.size())) {
      KV_FUZZ_CHECK(token_byte(c));
    }
  }
  for (const auto& address : f.opened) {
    KV_FUZZ_CHECK(address_safe_to_open(address));
    // Handed over as parsed: no byte a handler could split the address at.
    KV_FUZZ_CHECK(address.find(' ') == std::string::npos);
    KV_FUZZ_CHECK(address.starts_with("https://") || address.starts_with("http://") ||
                  address.starts_with("mailto:") || address.starts_with("tel:"));
  }
  f.backend.clear_records();
  f.opened.clear();
}

}  // namespace
}  // namespace kv

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static kv::Fixture* fixture = new kv::Fixture();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const kv::AppHandle app(fixture->core);

  kv::handle_deep_link_notification(app, input);
  const auto payload = kv::parse_deep_link_payload(input);
  kv::check_actions(*fixture, payload ? payload->size() : 0);

  std::vector<kv::Url> urls;
  std::size_t start = 0;
  while (start <= input.size()) {
    const std::size_t end = std::min(input.find('\n', start), input.size());
    if (auto url = kv::Url::parse(input.substr(start, end - start))) {
      urls.push_back(std::move(url).value());
    }
    start = end + 1;
  }
  const std::size_t count = urls.size();
  kv::handle_deep_link(app, std::move(urls));
  kv::check_actions(*fixture, count);
  return 0;
}

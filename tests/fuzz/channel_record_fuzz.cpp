// The message channel: a record from a page, as the isolated world's script
// forwards it. The input's first line is the page's address, the rest the
// record, in which "@KEY@" stands for the real invoke key (the fuzzer cannot
// guess it). Nothing may crash, and a page that counts as remote must get
// nothing done: no navigation, nothing opened or revealed, no window touched.
#include <cstddef>
#include <cstdint>
#include <latch>
#include <memory>
#include <string>
#include <string_view>

#include "integration/policy.h"
#include "shell/app.h"
#include "shell/bridge.h"
#include "shell/bridge_dispatch.h"
#include "shell/core_plugins.h"
#include "shell/opener.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/recording_backend.h"

namespace kv {
namespace {

struct Fixture {
  Fixture() {
    Context context;
    context.policy = std::move(build_command_policy()).value();
    core = std::make_shared<AppCore>(std::move(context), backend);
    core->webviews.insert("main");
    core->plugins = make_core_plugins();
    // The opener only records, so that no handler process is ever started.
    core->plugins.push_back(std::make_shared<OpenerPlugin>(
        true, [this](std::string_view, std::optional<std::string_view>) {
          ++opened;
          return success();
        }));
    AppHandle app(core);
    for (const auto& plugin : core->plugins) (void)plugin->initialize(app, nullptr);
  }

  // Returns once every command posted so far has finished: the pool starts
  // tasks in order, so each worker reaching a barrier task means all before
  // them are done.
  void wait_for_workers() {
    const auto workers = static_cast<std::ptrdiff_t>(core->bridge.workers().size());
    std::latch all_idle(workers), done(workers);
    for (std::ptrdiff_t i = 0; i < workers; ++i) {
      core->bridge.workers().post([&] {
        all_idle.arrive_and_wait();
        done.count_down();
      });
    }
    done.wait();
  }

  fuzz::RecordingBackend backend;
  std::shared_ptr<AppCore> core;
  std::atomic<int> opened = 0;
};

std::string with_key(std::string_view text, const std::string& key) {
  std::string out(text);
  constexpr std::string_view kPlaceholder = "@KEY@";
  for (auto at = out.find(kPlaceholder); at != std::string::npos;
       at = out.find(kPlaceholder, at + key.size())) {
    out.replace(at, kPlaceholder.size(), key);
  }
  return out;
}

}  // namespace
}  // namespace kv

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static kv::Fixture* fixture = new kv::Fixture();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto newline = input.find('\n');
  if (newline == std::string_view::npos) return 0;
  const std::string_view page_url = input.substr(0, newline);
  const std::string record =
      kv::with_key(input.substr(newline + 1), fixture->core->bridge.invoke_key());

  auto& backend = fixture->backend;
  const auto before = std::make_tuple(backend.navigations.size(), backend.toggles.load(),
                                      backend.reveals.load(), fixture->opened.load());
  kv::handle_channel_message(kv::AppHandle(fixture->core), record, {"main", "main"}, page_url);
  fixture->wait_for_workers();
  const auto after = std::make_tuple(backend.navigations.size(), backend.toggles.load(),
                                     backend.reveals.load(), fixture->opened.load());
  if (!kv::classify_caller(page_url, fixture->core->bridge.origins()).is_local()) {
    KV_FUZZ_CHECK(before == after);
  }
  backend.navigations.clear();
  return 0;
}

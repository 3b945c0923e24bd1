// The running application and the copyable handle through which every part
// reaches it: configuration, windows and web views by label, managed state,
// the event bus.
#pragma once

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "base/result.h"
#include "base/url.h"
#include "policy/call_gate.h"
#include "policy/invoke_key.h"
#include "shell/backend.h"
#include "shell/bridge/bridge.h"
#include "shell/commands/core_plugins.h"
#include "shell/context.h"
#include "shell/event_bus.h"
#include "shell/managed_state.h"
#include "shell/plugin.h"

namespace kv {

struct AppCore {
  AppCore(Context ctx, Backend& backend)
      : gate(std::move(ctx.policy), {std::string(kChannelFetchCommand)}),
        context(std::move(ctx)),
        backend(backend),
        bridge(context.config, process_invoke_key()) {
    install_page_delivery(events, backend);
  }

  // Owns the permission policy; the context's copy is moved into it.
  CallGate gate;
  Context context;
  Backend& backend;
  ManagedState state;
  EventBus events;
  std::vector<std::shared_ptr<Plugin>> plugins;

  // Labels of the live web views; the backend keeps the widgets themselves,
  // which only the main thread may touch.
  mutable std::mutex webviews_mutex;
  std::set<std::string> webviews;

  // Last, so that its workers have stopped before anything they use goes.
  Bridge bridge;
};

class AppHandle {
 public:
  explicit AppHandle(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}

  const CompiledConfig& config() const { return core_->context.config; }
  const PackageDetails& package() const { return core_->context.package; }
  const CommandPolicy& policy() const { return core_->gate.policy(); }
  const CallGate& gate() const { return core_->gate; }
  EventBus& events() const { return core_->events; }

  template <class T>
  bool manage(std::shared_ptr<T> value) const {
    return core_->state.manage<T>(std::move(value));
  }
  template <class T>
  std::shared_ptr<T> state() const {
    return core_->state.state<T>();
  }
  template <class T>
  std::shared_ptr<T> try_state() const {
    return core_->state.try_state<T>();
  }

  const std::vector<std::shared_ptr<Plugin>>& plugins() const { return core_->plugins; }
  std::shared_ptr<Plugin> plugin(std::string_view name) const;

  // Whether a web view with this label exists in a window of its own. Any
  // thread.
  bool has_webview(const std::string& label) const;
  // Asks the web view to load `url`. Any thread: from another thread the
  // request is queued to the main thread, which performs it.
  Result<void> navigate(const std::string& label, const Url& url) const;
  void run_on_main(std::function<void()> task) const;

  AppCore& core() const { return *core_; }

 private:
  std::shared_ptr<AppCore> core_;
};

}  // namespace kv

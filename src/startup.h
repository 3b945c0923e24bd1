// Start-up: assembly, the application context built on a thread of its own,
// and the run. Every part is injectable so that failures can be tested.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "base/result.h"
#include "shell/backend.h"
#include "shell/builder.h"
#include "shell/context.h"

namespace kv {

struct StartupParts {
  // The plugins in registration order ("opener", then "deep-link").
  std::vector<std::shared_ptr<Plugin>> plugins;
  SetupHook setup;
  // Runs on the context thread. An error or an exception counts as a panic of
  // the builder.
  std::function<Result<Context>()> build_context;
  std::unique_ptr<Backend> backend;
};

// Builds the context on a new thread with an 8 MiB stack and joins it. Ends
// the process with status 101 when the thread cannot be started or the
// builder fails.
Context build_context_on_thread(const std::function<Result<Context>()>& build);

// Never returns: the process ends with the event loop's exit status, or with
// 101 on any start-up failure.
[[noreturn]] void start(int argc, char** argv, StartupParts parts);

}  // namespace kv

#include "src/startup.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>

#include "base/panic.h"

namespace kv {
namespace {

constexpr size_t kContextStackSize = 8 * 1024 * 1024;

struct ContextJob {
  const std::function<Result<Context>()>* build;
  std::optional<Context> context;
  bool panicked = false;
};

void report(const std::string& message) {
  std::string line = message + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

void* run_context_job(void* arg) {
  auto* job = static_cast<ContextJob*>(arg);
  pthread_setname_np(pthread_self(), "gen-app-context");
  try {
    auto result = (*job->build)();
    if (result) {
      job->context.emplace(std::move(result).value());
    } else {
      report(result.error().message);
      job->panicked = true;
    }
  } catch (const std::exception& e) {
    report(e.what());
    job->panicked = true;
  } catch (...) {
    report("unknown exception while building the application context");
    job->panicked = true;
  }
  return nullptr;
}

}  // namespace

Context build_context_on_thread(const std::function<Result<Context>()>& build) {
  ContextJob job{&build, std::nullopt, false};
  pthread_attr_t attr;
  pthread_t thread;
  bool started = pthread_attr_init(&attr) == 0;
  if (started) {
    started = pthread_attr_setstacksize(&attr, kContextStackSize) == 0 &&
              pthread_create(&thread, &attr, run_context_job, &job) == 0;
    pthread_attr_destroy(&attr);
  }
  if (!started) panic("unable to create thread with 8MiB stack");
  pthread_join(thread, nullptr);
  if (job.panicked || !job.context) {
    report("the generated application context panicked during creation");
    std::fflush(stderr);
    std::_Exit(kPanicExitStatus);
  }
  return std::move(*job.context);
}

void start(int argc, char** argv, StartupParts parts) {
  Builder builder;
  for (auto& plugin : parts.plugins) builder.plugin(std::move(plugin));
  if (parts.setup) builder.setup(std::move(parts.setup));

  Context context = build_context_on_thread(parts.build_context);

  auto status = builder.run(std::move(context), *parts.backend, argc, argv);
  if (!status) panic("error while running Kestrovane: " + debug_form(status.error()));
  parts.backend.reset();
  std::fflush(stdout);
  std::fflush(stderr);
  std::exit(status.value());
}

}  // namespace kv

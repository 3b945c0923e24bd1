// What building the compiled-in policy costs at start-up, and what one
// access check costs on a call.
#include <benchmark/benchmark.h>

#include "policy/call_gate.h"
#include "policy/policy.h"

namespace {

void BM_BuildCommandPolicy(benchmark::State& state) {
  for (auto _ : state) {
    auto policy = kv::build_command_policy();
    // Without this the result would go unused, and the compiler could drop the work being timed.
    benchmark::DoNotOptimize(policy);
  }
}
BENCHMARK(BM_BuildCommandPolicy);

void BM_DecideLocal(benchmark::State& state) {
  // The gate takes over the policy and is built ahead of the loop, so each iteration times
  // decide() alone and not the build.
  kv::CallGate gate(std::move(kv::build_command_policy()).value());
  const auto origin = kv::CallerOrigin::local();
  for (auto _ : state) {
    auto decision = gate.decide("plugin:opener|open_url", "main", "main", origin);
    benchmark::DoNotOptimize(decision);
  }
}
BENCHMARK(BM_DecideLocal);

void BM_DecideRemoteRejected(benchmark::State& state) {
  kv::CallGate gate(std::move(kv::build_command_policy()).value());
  // Made once before the loop, like the gate, so turning the URL into an origin adds nothing to
  // the per-call time.
  const auto origin = kv::CallerOrigin::remote("https://app.example.com/app?client=desktop");
  for (auto _ : state) {
    auto decision = gate.decide("plugin:window|title", "main", "main", origin);
    benchmark::DoNotOptimize(decision);
  }
}
BENCHMARK(BM_DecideRemoteRejected);

}  // namespace

// Starts handler processes a bounded number at a time, the rest in order as
// earlier ones end; no address is dropped.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "base/result.h"

namespace kv {

class OpenerQueue {
 public:
  // Blocks until a started process has ended or no longer counts against the
  // limit. Called once, on a thread of the queue's own.
  using Wait = std::function<void()>;
  // Starts the process for one address.
  using Start = std::function<Result<Wait>(const std::string& address)>;

  // Told of a queued address whose start failed: nobody waits for its
  // result any more, so this is the only trace it leaves.
  using Report = std::function<void(const std::string& address, const Error& error)>;

  OpenerQueue(std::size_t limit, Start start, Report report = {});

  // With a place free: starts `address` on the calling thread and returns the
  // start's result. Otherwise queues it and succeeds at once; it starts when
  // an earlier process ends, and a failure to start it then goes to the
  // report.
  Result<void> submit(std::string address);

 private:
  struct State;
  static void carry_on(const std::shared_ptr<State>& state, Wait wait);
  static void hand_to_waiter(const std::shared_ptr<State>& state, Wait wait);

  // Shared with the threads that wait for running processes, which may
  // outlive this object.
  std::shared_ptr<State> state_;
};

}  // namespace kv

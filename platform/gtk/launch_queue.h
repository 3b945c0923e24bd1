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

  OpenerQueue(std::size_t limit, Start start);

  // With a place free: starts `address` on the calling thread and returns the
  // start's result. Otherwise queues it and succeeds at once; it starts when
  // an earlier process ends, and a failure to start it then is dropped, as
  // nobody waits for it any more.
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

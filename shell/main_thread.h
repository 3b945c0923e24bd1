// The backend's "main thread only" contract, checked. The thread that
// creates a backend runs its event loop; a call of a main-thread entry point
// from any other thread panics there and then, naming the entry point,
// instead of corrupting the toolkit's state at some later moment. The GTK
// backend checks in development builds only, the tests' fake always.
#pragma once

#include <string>
#include <string_view>
#include <thread>

#include "base/panic.h"

namespace kv {

class MainThreadCheck {
 public:
  MainThreadCheck() : owner_(std::this_thread::get_id()) {}

  bool here() const { return std::this_thread::get_id() == owner_; }

  // `entry` names the entry point in the panic's message.
  void require(std::string_view entry) const {
    if (!here()) panic(std::string(entry) + " called off the main thread");
  }

 private:
  std::thread::id owner_;
};

}  // namespace kv

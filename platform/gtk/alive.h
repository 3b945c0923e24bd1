// The way back to an object from a reply that may come after the object is
// gone: a worker thread's result, a prompt's answer. The reply keeps a
// handle; the object's guard clears it when the object goes. Handles are
// read, and the guard cleared, on the main thread only, where replies are
// delivered.
#pragma once

#include <memory>
#include <utility>

namespace kv::gtk {

template <class T>
class AliveGuard {
 public:
  // Declare the guard as the object's last member: it then goes first, so
  // nothing the object's other members do as they go reaches it through a
  // handle.
  explicit AliveGuard(T* self) : self_(std::make_shared<T*>(self)) {}
  ~AliveGuard() { *self_ = nullptr; }
  AliveGuard(const AliveGuard&) = delete;
  AliveGuard& operator=(const AliveGuard&) = delete;

  class Handle {
   public:
    // The object, or null once it is gone.
    T* get() const { return *self_; }

   private:
    friend class AliveGuard;
    explicit Handle(std::shared_ptr<T*> self) : self_(std::move(self)) {}
    std::shared_ptr<T*> self_;
  };

  Handle handle() const { return Handle(self_); }

 private:
  std::shared_ptr<T*> self_;
};

}  // namespace kv::gtk

// Per-application state, one value per type, shared by plugins and commands.
#pragma once

#include <any>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <unordered_map>

#include "base/panic.h"

namespace kv {

std::string demangled_type_name(const std::type_info& type);

class ManagedState {
 public:
  // Returns false (and keeps the first value) when a value of T is already
  // managed, so that one plugin cannot silently replace another's state.
  template <class T>
  bool manage(std::shared_ptr<T> value) {
    std::lock_guard lock(mutex_);
    return values_.emplace(std::type_index(typeid(T)), std::shared_ptr<void>(std::move(value)))
        .second;
  }

  template <class T>
  std::shared_ptr<T> try_state() const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(std::type_index(typeid(T)));
    if (it == values_.end()) return nullptr;
    return std::static_pointer_cast<T>(it->second);
  }

  // Asking for state that was never managed is a programming error that
  // start-up cannot recover from.
  template <class T>
  std::shared_ptr<T> state() const {
    if (auto value = try_state<T>()) return value;
    panic("state() called before manage() for " + demangled_type_name(typeid(T)));
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace kv

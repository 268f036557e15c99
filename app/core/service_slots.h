#pragma once
// Long-lived state that belongs to one assembled core rather than to the process: caches
// and indexes of the libraries it opens, replaceable strategies. One instance of each
// type per Context, made on first use and destroyed with the Context, so two cores in one
// process (tests, tools) never share or inherit each other's state.
//
// Thread-safe. T must be default-constructible.
#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace tessaron::core {

class ServiceSlots {
 public:
  template <class T>
  T& get() {
    std::lock_guard lock(mutex_);
    auto& slot = slots_[std::type_index(typeid(T))];
    if (!slot) slot = std::make_shared<T>();
    return *static_cast<T*>(slot.get());
  }

 private:
  std::mutex mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> slots_;
};

}  // namespace tessaron::core

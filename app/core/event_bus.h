#pragma once
// Process-wide events ("pages-changed", "session-expired", "job"). Publishing is
// thread-safe; listeners run on the publishing thread and must not block.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "app/core/json.h"

namespace tessaron::core {

class EventBus {
 public:
  using Listener = std::function<void(const std::string& name, const Json& payload)>;

  // Returns a token for unsubscribe().
  std::uint64_t subscribe(Listener listener);
  void unsubscribe(std::uint64_t token);
  void publish(const std::string& name, const Json& payload);

 private:
  std::mutex mutex_;
  std::uint64_t next_ = 1;
  std::map<std::uint64_t, Listener> listeners_;
};

}  // namespace tessaron::core

#pragma once
// Injectable wall clock (unix seconds) so token expiry and throttling are testable.

#include <chrono>
#include <cstdint>
#include <functional>

namespace tessaron::service {

using Clock = std::function<std::int64_t()>;

inline Clock systemClock() {
  return [] {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
}

}  // namespace tessaron::service

#pragma once
// Sliding-window limit on failed sign-ins, keyed by e-mail and by client address, so
// that a password cannot be guessed quickly from one place or against one account.

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>

namespace tessaron::service {

class LoginThrottle {
 public:
  LoginThrottle(int maxFailures, std::int64_t windowSeconds) : max_(maxFailures), window_(windowSeconds) {}

  // Seconds until the key may try again; 0 when it is not blocked.
  std::int64_t blockedFor(const std::string& key, std::int64_t now);
  void recordFailure(const std::string& key, std::int64_t now);
  void reset(const std::string& key);

 private:
  void prune(std::deque<std::int64_t>& q, std::int64_t now) const;

  int max_;
  std::int64_t window_;
  std::mutex mutex_;
  std::map<std::string, std::deque<std::int64_t>> failures_;
};

}  // namespace tessaron::service

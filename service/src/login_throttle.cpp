/*
 * Counts failed sign-ins per key in a sliding window. Each key holds its failure times oldest
 * first, pruned on every access under one mutex.
 */
#include "login_throttle.hpp"

namespace tessaron::service {

// A failure exactly window_ seconds old has already expired.
void LoginThrottle::prune(std::deque<std::int64_t>& q, std::int64_t now) const {
  while (!q.empty() && q.front() <= now - window_) q.pop_front();
}

std::int64_t LoginThrottle::blockedFor(const std::string& key, std::int64_t now) {
  std::lock_guard lock(mutex_);
  auto it = failures_.find(key);
  if (it == failures_.end()) return 0;
  prune(it->second, now);
  if (it->second.empty()) {
    failures_.erase(it);
    return 0;
  }
  if (static_cast<int>(it->second.size()) < max_) return 0;
  // The key waits until its oldest retained failure leaves the window. Example: window 60, max 5,
  // failures at 10..14, now 30 gives 10+60-30 = 40.
  return it->second.front() + window_ - now;
}

void LoginThrottle::recordFailure(const std::string& key, std::int64_t now) {
  std::lock_guard lock(mutex_);
  auto& q = failures_[key];
  prune(q, now);
  q.push_back(now);
  // Bound memory per key; only the newest `max_` failures matter for the decision.
  while (static_cast<int>(q.size()) > max_) q.pop_front();
}

void LoginThrottle::reset(const std::string& key) {
  std::lock_guard lock(mutex_);
  failures_.erase(key);
}

}  // namespace tessaron::service

/*
 * Counts requests per "<METHOD> <path>" key in a mutex-guarded ordered map. count builds the key
 * before locking, and snapshot copies every counter under the same lock.
 */
#include "request_stats.hpp"

namespace tessaron::service {

void RequestStats::count(const std::string& method, const std::string& path) {
  // The key is built outside the lock, so the lock covers only the map update.
  std::string key = method + " " + path;
  std::lock_guard lock(mutex_);
  ++counts_[std::move(key)];
}

nlohmann::json RequestStats::snapshot() const {
  nlohmann::json out = nlohmann::json::object();
  std::lock_guard lock(mutex_);
  for (const auto& [key, n] : counts_) out[key] = n;
  return out;
}

void RequestStats::reset() {
  std::lock_guard lock(mutex_);
  counts_.clear();
}

}  // namespace tessaron::service

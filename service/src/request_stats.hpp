#pragma once
// Test mode: how many requests the service received per "<METHOD> <path>" (the path
// without its query string), so that client tests can prove how often a call was
// made, e.g. that twenty concurrent 401s led to exactly one token refresh.

#include <cstdint>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

namespace tessaron::service {

class RequestStats {
 public:
  // Safe to call from any number of threads at once.
  void count(const std::string& method, const std::string& path);
  // {"<METHOD> <path>": count, …} since start or the last reset.
  nlohmann::json snapshot() const;
  void reset();

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::uint64_t> counts_;
};

}  // namespace tessaron::service

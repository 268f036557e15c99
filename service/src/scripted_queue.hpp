#pragma once
// Replies queued by tests (test mode only): each model call takes the next one, so
// client tests can drive every parsing and retry path deterministically.

#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

namespace tessaron::service {

struct ScriptedReply {
  int status = 200;     // non-2xx: the call fails with this status and `detail`
  std::string content;  // the model's text on success
  std::string detail;
};

class ScriptedQueue {
 public:
  void push(ScriptedReply reply);
  void clear();
  std::size_t size() const;
  // Records `request` (for inspection by tests) and returns the next reply; throws
  // ApiError 503 when the queue is empty.
  ScriptedReply take(const nlohmann::json& request);
  nlohmann::json recordedRequests() const;

 private:
  mutable std::mutex mutex_;
  std::deque<ScriptedReply> replies_;
  nlohmann::json recorded_ = nlohmann::json::array();
};

}  // namespace tessaron::service

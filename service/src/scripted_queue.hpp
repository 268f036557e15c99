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
  // Only a call one of whose messages contains this text takes the reply ("" = any), so
  // a test can answer calls that run at the same time (the ingest's decision and
  // compile) without depending on which arrives first.
  std::string match;
  // The provider answers this long after the call arrived (a slow model), at most 60 s.
  int delayMs = 0;
};

class ScriptedQueue {
 public:
  void push(ScriptedReply reply);
  void clear();
  std::size_t size() const;
  // Records `request` (for inspection by tests) and returns the first queued reply it
  // matches; throws ApiError 503 when there is none.
  ScriptedReply take(const nlohmann::json& request);
  nlohmann::json recordedRequests() const;

 private:
  mutable std::mutex mutex_;
  std::deque<ScriptedReply> replies_;
  nlohmann::json recorded_ = nlohmann::json::array();
};

}  // namespace tessaron::service

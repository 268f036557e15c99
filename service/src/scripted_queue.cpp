/*
 * Holds test replies for the scripted model provider together with a log of the requests it
 * received, all behind one mutex shared by every method. take logs the request first, then removes
 * and returns the first queued reply whose match text fits that request.
 */
#include "scripted_queue.hpp"

#include "api_error.hpp"

namespace tessaron::service {

void ScriptedQueue::push(ScriptedReply reply) {
  std::lock_guard lock(mutex_);
  replies_.push_back(std::move(reply));
}

void ScriptedQueue::clear() {
  std::lock_guard lock(mutex_);
  replies_.clear();
  // Clearing also empties the request log, not just the queue.
  recorded_ = nlohmann::json::array();
}

std::size_t ScriptedQueue::size() const {
  std::lock_guard lock(mutex_);
  return replies_.size();
}

ScriptedReply ScriptedQueue::take(const nlohmann::json& request) {
  std::lock_guard lock(mutex_);
  // Keep the record bounded so a long test session cannot grow it without end.
  if (recorded_.size() >= 200) recorded_.erase(recorded_.begin());
  // The request is logged before matching, so calls that end in 503 still appear in
  // recordedRequests.
  recorded_.push_back(request);
  const auto matches = [&request](const ScriptedReply& reply) {
    // An empty match accepts any call. Otherwise one message's string content must contain the
    // text, and a request without body.messages never matches.
    if (reply.match.empty()) return true;
    const auto body = request.find("body");
    if (body == request.end() || !body->is_object() || !body->contains("messages")) return false;
    for (const auto& m : (*body)["messages"])
      if (m.is_object() && m.contains("content") && m["content"].is_string() &&
          m["content"].get_ref<const std::string&>().find(reply.match) != std::string::npos)
        return true;
    return false;
  };
  // Scans in queue order and takes the first match, leaving earlier non-matching replies queued
  // for later calls.
  for (auto it = replies_.begin(); it != replies_.end(); ++it) {
    if (!matches(*it)) continue;
    ScriptedReply r = std::move(*it);
    replies_.erase(it);
    return r;
  }
  throw ApiError(503, "脚本回放队列为空");
}

nlohmann::json ScriptedQueue::recordedRequests() const {
  std::lock_guard lock(mutex_);
  return recorded_;
}

}  // namespace tessaron::service

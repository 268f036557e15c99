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
  recorded_.push_back(request);
  if (replies_.empty()) throw ApiError(503, "脚本回放队列为空");
  ScriptedReply r = std::move(replies_.front());
  replies_.pop_front();
  return r;
}

nlohmann::json ScriptedQueue::recordedRequests() const {
  std::lock_guard lock(mutex_);
  return recorded_;
}

}  // namespace tessaron::service

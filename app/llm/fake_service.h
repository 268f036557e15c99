#pragma once
// A service client for tests: answers model calls from queues per prompt kind (page
// compile, ingest decision, relation analysis), other paths from a handler, and records
// every request. Safe to call from several threads (the ingest calls it concurrently).
// Used only by tests and benchmarks.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/core/command_error.h"
#include "app/core/service_client.h"

namespace tessaron::llm::testing {

enum class PromptKind { Compile, Decision, Relations, Other };

struct Answer {
  std::optional<std::string> content;  // a chat reply {content}
  std::optional<Json> json;            // any other JSON body
  int status = 200;                    // >= 400: ApiException with `detail`
  std::string detail;
  bool unreachable = false;            // NetworkError
  std::chrono::milliseconds delay{0};
  // Runs (outside the client's lock) before the answer is given.
  std::function<void()> before;

  static Answer text(std::string content) {
    Answer a;
    a.content = std::move(content);
    return a;
  }
  static Answer body(Json json) {
    Answer a;
    a.json = std::move(json);
    return a;
  }
  static Answer httpError(int status, std::string detail) {
    Answer a;
    a.status = status;
    a.detail = std::move(detail);
    return a;
  }
  static Answer networkDown() {
    Answer a;
    a.unreachable = true;
    return a;
  }
};

inline const char* kValidCompileReply =
    R"({"title":"Rust 所有权","summary":"所有权规则决定内存何时释放","pageTypes":["concept","tutorial"],)"
    R"("tags":["Rust","所有权"],"relatedTopics":[],"body_html":"<p>所有权</p>"})";
inline const char* kCreateDecisionReply = R"({"action":"create","reason":"新主题"})";
inline const char* kNoRelationsReply = R"({"relations":[]})";

class FakeService final : public core::ServiceClient {
 public:
  struct Recorded {
    std::string method;
    std::string path;
    std::optional<Json> json;
    PromptKind kind = PromptKind::Other;
    std::chrono::steady_clock::time_point at;
  };

  static PromptKind kindOf(const core::ServiceRequest& r) {
    if (r.path != "/api/llm/chat" || !r.json || !r.json->contains("messages")) return PromptKind::Other;
    const Json& messages = (*r.json)["messages"];
    const std::string system = messages.empty() ? "" : messages[0].value("content", "");
    if (system.rfind("You are a wiki compiler", 0) == 0) return PromptKind::Compile;
    if (system.find("负责判断文档应该合并还是创建新页面") != std::string::npos) return PromptKind::Decision;
    if (system.find("知识图谱分析助手") != std::string::npos) return PromptKind::Relations;
    return PromptKind::Other;
  }

  void queue(PromptKind kind, Answer answer) {
    std::lock_guard lock(mutex_);
    queues_[kind].push_back(std::move(answer));
  }
  // The answer when a kind's queue is empty.
  void setDefault(PromptKind kind, Answer answer) {
    std::lock_guard lock(mutex_);
    defaults_[kind] = std::move(answer);
  }
  // Benchmarks keep no copies of request bodies (a decision prompt over a large library
  // is megabytes); the kind is still recorded.
  void keepBodies(bool keep) {
    std::lock_guard lock(mutex_);
    keepBodies_ = keep;
  }
  // Answers requests to other paths.
  void onPath(const std::string& path, Answer answer) {
    std::lock_guard lock(mutex_);
    paths_[path] = std::move(answer);
  }

  std::vector<Recorded> requests() const {
    std::lock_guard lock(mutex_);
    return recorded_;
  }
  // Blocks until a request of that kind has arrived; false after `timeout`.
  bool waitForRequest(PromptKind kind, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, timeout, [&] {
      for (const auto& r : recorded_)
        if (r.kind == kind) return true;
      return false;
    });
  }
  std::vector<Recorded> requests(PromptKind kind) const {
    std::vector<Recorded> out;
    for (auto& r : requests())
      if (r.kind == kind) out.push_back(r);
    return out;
  }
  // The system and user message of a recorded chat request.
  static std::string message(const Recorded& r, std::size_t index) {
    return (*r.json)["messages"][index]["content"].get<std::string>();
  }

  core::ServiceReply request(const core::ServiceRequest& r) override {
    const PromptKind kind = kindOf(r);
    Answer answer;
    {
      std::lock_guard lock(mutex_);
      recorded_.push_back({r.method, r.path, keepBodies_ ? r.json : std::nullopt, kind, std::chrono::steady_clock::now()});
      arrived_.notify_all();
      auto& q = queues_[kind];
      if (!q.empty()) {
        answer = std::move(q.front());
        q.pop_front();
      } else if (kind == PromptKind::Other && paths_.count(r.path)) {
        answer = paths_[r.path];
      } else if (defaults_.count(kind)) {
        answer = defaults_[kind];
      } else {
        answer = defaultFor(kind);
      }
    }
    if (answer.before) answer.before();
    if (answer.delay.count() > 0) std::this_thread::sleep_for(answer.delay);
    if (answer.unreachable) throw core::CommandError("NetworkError", "无法连接到服务，请检查网络");
    if (answer.status >= 400)
      throw core::CommandError("ApiException", "[" + std::to_string(answer.status) + "] " + answer.detail, answer.status,
                               Json(answer.detail));
    core::ServiceReply reply;
    reply.status = answer.status;
    if (answer.content) reply.json = Json{{"content", *answer.content}};
    else if (answer.json) reply.json = *answer.json;
    return reply;
  }

 private:
  static Answer defaultFor(PromptKind kind) {
    switch (kind) {
      case PromptKind::Compile: return Answer::text(kValidCompileReply);
      case PromptKind::Decision: return Answer::text(kCreateDecisionReply);
      case PromptKind::Relations: return Answer::text(kNoRelationsReply);
      case PromptKind::Other: break;
    }
    return Answer::httpError(404, "Not Found");
  }

  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  std::map<PromptKind, std::deque<Answer>> queues_;
  std::map<PromptKind, Answer> defaults_;
  std::map<std::string, Answer> paths_;
  std::vector<Recorded> recorded_;
  bool keepBodies_ = true;
};

}  // namespace tessaron::llm::testing

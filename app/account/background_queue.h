#pragma once
// One worker thread for fire-and-forget work (usage counts, the sign-out call). Tasks
// run in the order queued; a task's exception is dropped. On destruction the queue
// stops taking tasks and the worker finishes what is queued within a grace period;
// tasks that would start later are abandoned.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace tessaron::account {

class BackgroundQueue {
 public:
  explicit BackgroundQueue(std::chrono::milliseconds shutdownGrace = std::chrono::seconds(3));
  ~BackgroundQueue();
  BackgroundQueue(const BackgroundQueue&) = delete;
  BackgroundQueue& operator=(const BackgroundQueue&) = delete;

  void post(std::function<void()> task);
  // Blocks until every task queued so far has run (for tests and orderly exits).
  void drain();

 private:
  void run();

  std::chrono::milliseconds grace_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> tasks_;
  bool running_ = false;
  bool stopping_ = false;
  std::chrono::steady_clock::time_point deadline_;
  std::thread worker_;
};

}  // namespace tessaron::account

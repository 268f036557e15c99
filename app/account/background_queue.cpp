/*
 * Runs queued tasks one at a time on a single worker started by the constructor. `post` appends
 * under the mutex and wakes the worker. `drain` waits on `idle_` until the queue is empty and no
 * task is running. The destructor sets `stopping_` and a deadline, then joins the worker. The
 * worker keeps running tasks until the queue empties or the deadline passes, then clears whatever
 * is left.
 */
#include "app/account/background_queue.h"

namespace tessaron::account {

BackgroundQueue::BackgroundQueue(std::chrono::milliseconds shutdownGrace) : grace_(shutdownGrace) {
  worker_ = std::thread([this] { run(); });
}

BackgroundQueue::~BackgroundQueue() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // The grace period starts counting when destruction begins.
    deadline_ = std::chrono::steady_clock::now() + grace_;
  }
  wake_.notify_all();
  worker_.join();
}

void BackgroundQueue::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    // Once stopping, new tasks are dropped without notice.
    if (stopping_) return;
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void BackgroundQueue::drain() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return tasks_.empty() && !running_; });
}

void BackgroundQueue::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
    // Tasks still queued after the deadline are never started. The loop breaks, and the clear
    // below discards them.
    if (tasks_.empty() || (stopping_ && std::chrono::steady_clock::now() > deadline_)) {
      if (stopping_) break;
      continue;
    }
    auto task = std::move(tasks_.front());
    tasks_.pop_front();
    running_ = true;
    // The lock is released while the task runs, so `post` and `drain` are not blocked by a slow
    // task.
    lock.unlock();
    try {
      task();
    } catch (...) {
    }
    lock.lock();
    running_ = false;
    // Waiters are woken only when the queue has emptied, which matches the predicate in drain.
    if (tasks_.empty()) idle_.notify_all();
  }
  tasks_.clear();
  // Wakes any waiting drain after the abandoned tasks are cleared, so it does not block on tasks
  // that will never run.
  idle_.notify_all();
}

}  // namespace tessaron::account

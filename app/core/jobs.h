#pragma once
// Long-running work (ingest, import, sync, export, backup) as jobs that report
// progress through "job" events {jobId, kind, stage, done, total, message} and can be
// cancelled cooperatively. Events may also carry a `detail` object of the job's kind. A job ends with stage "done", "failed" or "cancelled".
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/core/event_bus.h"
#include "app/core/json.h"
#include "app/core/worker_pool.h"

namespace tessaron::core {

class JobCancelled : public std::exception {
 public:
  const char* what() const noexcept override { return "job cancelled"; }
};

class JobHandle {
 public:
  JobHandle(std::string id, std::string kind, EventBus& events) : id_(std::move(id)), kind_(std::move(kind)), events_(events) {}
  const std::string& id() const { return id_; }
  const std::string& kind() const { return kind_; }

  void progress(const std::string& stage, double done, double total, const std::string& message = {});
  // The same with a `detail` object for what a job's screen needs beyond the stage (a
  // changed step list, a question waiting for an answer).
  void progress(const std::string& stage, double done, double total, const std::string& message, const Json& detail);
  bool cancelled() const { return cancelled_.load(); }
  // Throws JobCancelled when cancellation was requested; call between units of work.
  void checkpoint() const;
  void requestCancel() { cancelled_.store(true); }

 private:
  std::string id_;
  std::string kind_;
  EventBus& events_;
  std::atomic<bool> cancelled_{false};
};

class JobManager {
 public:
  using Work = std::function<Json(JobHandle&)>;

  JobManager(EventBus& events, WorkerPool& pool) : events_(events), pool_(pool) {}

  // Starts `work` on the pool and returns the job id at once.
  std::string start(const std::string& kind, Work work);
  // False when no running job has this id.
  bool cancel(const std::string& jobId);
  // {jobId, kind, state: "running"|"done"|"failed"|"cancelled", result?, error?} or nullopt.
  std::optional<Json> status(const std::string& jobId) const;
  // Blocks until the job has ended; returns its status.
  Json wait(const std::string& jobId);

 private:
  struct Entry {
    std::shared_ptr<JobHandle> handle;
    Json status;
    bool finished = false;
  };
  EventBus& events_;
  WorkerPool& pool_;
  mutable std::mutex mutex_;
  std::condition_variable finished_;
  std::map<std::string, Entry> jobs_;
  std::uint64_t counter_ = 0;
};

}  // namespace tessaron::core

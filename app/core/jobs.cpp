/*
 * Runs background work on pool_ and keeps each job's status in jobs_ under mutex_. start registers
 * a "running" entry before submitting. The worker maps the outcome to done, cancelled or failed,
 * stores it, wakes waiters, then publishes a final job event. cancel only sets a flag, so work
 * stops only when it calls checkpoint.
 */
#include "app/core/jobs.h"

#include "app/core/command_error.h"
#include "app/core/events.h"

namespace tessaron::core {

void JobHandle::progress(const std::string& stage, double done, double total, const std::string& message) {
  events_.publish(kJobEvent, Json{{"jobId", id_}, {"kind", kind_}, {"stage", stage}, {"done", done}, {"total", total},
                              {"message", message}});
}

void JobHandle::progress(const std::string& stage, double done, double total, const std::string& message,
                         const Json& detail) {
  Json event{{"jobId", id_}, {"kind", kind_}, {"stage", stage}, {"done", done}, {"total", total}, {"message", message}};
  if (!detail.is_null()) event["detail"] = detail;
  events_.publish(kJobEvent, event);
}

void JobHandle::checkpoint() const {
  if (cancelled()) throw JobCancelled();
}

std::string JobManager::start(const std::string& kind, Work work) {
  std::shared_ptr<JobHandle> handle;
  std::string id;
  {
    std::lock_guard lock(mutex_);
    // Ids run "job-1", "job-2" and so on; the counter is only touched under the lock.
    id = "job-" + std::to_string(++counter_);
    handle = std::make_shared<JobHandle>(id, kind, events_);
    // Registered before submit, so status, cancel and wait find the job even before the worker
    // starts.
    jobs_[id] = Entry{handle, Json{{"jobId", id}, {"kind", kind}, {"state", "running"}}, false};
  }
  pool_.submit([this, handle, work = std::move(work)] {
    Json status{{"jobId", handle->id()}, {"kind", handle->kind()}};
    std::string stage;
    try {
      status["result"] = work(*handle);
      status["state"] = stage = "done";
    } catch (const JobCancelled&) {
      status["state"] = stage = "cancelled";
    } catch (const std::exception& e) {
      status["state"] = stage = "failed";
      // errorEnvelope keeps a CommandError's name, status and detail.
      status["error"] = errorEnvelope(e);
    }
    {
      std::lock_guard lock(mutex_);
      auto& entry = jobs_[handle->id()];
      entry.status = status;
      entry.finished = true;
    }
    // Waiters wake only after the final status is stored. The event follows, so a listener that
    // queries status sees the finished state.
    finished_.notify_all();
    // The final event always reports 1 of 1, whatever the outcome.
    Json event{{"jobId", handle->id()}, {"kind", handle->kind()}, {"stage", stage}, {"done", 1}, {"total", 1},
               {"message", ""}};
    if (status.contains("error")) event["error"] = status["error"];
    events_.publish(kJobEvent, event);
  });
  return id;
}

bool JobManager::cancel(const std::string& jobId) {
  std::lock_guard lock(mutex_);
  auto it = jobs_.find(jobId);
  // Unknown or finished jobs give false. A job that ends without reaching a checkpoint still
  // finishes as "done".
  if (it == jobs_.end() || it->second.finished) return false;
  it->second.handle->requestCancel();
  return true;
}

std::optional<Json> JobManager::status(const std::string& jobId) const {
  std::lock_guard lock(mutex_);
  auto it = jobs_.find(jobId);
  if (it == jobs_.end()) return std::nullopt;
  return it->second.status;
}

Json JobManager::wait(const std::string& jobId) {
  std::unique_lock lock(mutex_);
  auto it = jobs_.find(jobId);
  if (it == jobs_.end()) throw CommandError("Error", "unknown job: " + jobId);
  // Waits on finished_ until the worker marks this job finished; the lock is released while
  // waiting.
  finished_.wait(lock, [&] { return jobs_[jobId].finished; });
  return jobs_[jobId].status;
}

}  // namespace tessaron::core

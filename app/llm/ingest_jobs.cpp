/*
 * Runs ingestMaterial as a JobManager job and keeps a per-job registry (RunningIngests, held in
 * the context's shared state and keyed by job id) for screens. startIngestJob wraps the caller's
 * hooks. Each steps, stage or question change first updates the registry under its mutex and is
 * then published as a progress event outside the lock. askMerge blocks the job thread on a
 * condition variable until answerIngestQuestion stores an answer or the job is cancelled.
 * ingestState reads the same registry for screens that missed events. The entry is erased when the
 * job ends, whether it returns or throws.
 */
#include "app/llm/ingest_jobs.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>

#include "app/core/jobs.h"

namespace tessaron::llm {

namespace {

// question is set while the job waits; answer is filled by answerIngestQuestion and cleared
// whenever a new question is asked.
struct RunningIngest {
  std::optional<std::string> stage;
  std::vector<std::string> steps;
  std::optional<MergeQuestion> question;
  std::optional<MergeAnswer> answer;
};

struct RunningIngests {
  std::mutex mutex;
  std::condition_variable answered;
  std::map<std::string, RunningIngest> jobs;
};

Json stepsJson(const std::vector<std::string>& steps) {
  Json out = Json::array();
  for (const auto& s : steps) out.push_back(s);
  return out;
}

Json detailOf(const RunningIngest& state) {
  Json detail{{"steps", stepsJson(state.steps)}};
  if (state.question) detail["question"] = mergeQuestionToJson(*state.question);
  return detail;
}

// Publishes a snapshot of the job's state.
void publish(core::JobHandle& job, const RunningIngest& state) {
  // While a question is open, its stage takes precedence. Example: steps {sending-parallel,
  // compiling-parallel, analyzing-relations, saving} and stage "saving" give done 4 of 4. A stage
  // that is not in the list, such as merge-question, gives done 0.
  const std::string stage = state.question ? std::string(kMergeQuestionStage) : state.stage.value_or("");
  const auto it = std::find(state.steps.begin(), state.steps.end(), stage);
  const double done = it == state.steps.end() ? 0 : static_cast<double>(it - state.steps.begin() + 1);
  job.progress(stage, done, static_cast<double>(state.steps.size()), "", detailOf(state));
}

}  // namespace

Json mergeQuestionToJson(const MergeQuestion& question) {
  return Json{{"targetPageId", question.targetPageId}, {"targetTitle", question.targetTitle}, {"reason", question.reason}};
}

Json ingestResultToJson(const IngestResult& result) {
  return Json{{"outcome", result.outcome},
              {"page", result.page},
              {"openSlug", result.openSlug},
              {"decision", result.decision},
              {"relations", result.relations}};
}

std::string startIngestJob(core::Context& ctx, IngestInput input, IngestHooks hooks) {
  auto& running = ctx.state->get<RunningIngests>();
  // The lambda captures the registry by reference; it lives in the context's state, which the job
  // relies on outlasting it.
  core::Context* context = &ctx;
  return ctx.jobs.start(kIngestJobKind, [context, &running, input = std::move(input),
                                         hooks = std::move(hooks)](core::JobHandle& job) -> Json {
    {
      std::lock_guard lock(running.mutex);
      // The entry exists from the start, so ingestState reports a null stage rather than nullopt
      // before the first step.
      running.jobs[job.id()] = RunningIngest{};
    }
    IngestHooks jobHooks = hooks;
    // Events are published outside the lock: a listener may answer at once.
    jobHooks.onSteps = [&](const std::vector<std::string>& steps) {
      std::optional<RunningIngest> snapshot;
      {
        std::lock_guard lock(running.mutex);
        auto& state = running.jobs[job.id()];
        state.steps = steps;
        // A step list that arrives before any stage is stored but not published, so no event goes
        // out with an empty stage.
        if (state.stage) snapshot = state;
      }
      if (snapshot) publish(job, *snapshot);
      if (hooks.onSteps) hooks.onSteps(steps);
    };
    jobHooks.onStage = [&](const std::string& stage) {
      RunningIngest snapshot;
      {
        std::lock_guard lock(running.mutex);
        auto& state = running.jobs[job.id()];
        state.stage = stage;
        snapshot = state;
      }
      publish(job, snapshot);
      if (hooks.onStage) hooks.onStage(stage);
    };
    jobHooks.askMerge = [&](const MergeQuestion& question) {
      RunningIngest snapshot;
      {
        std::lock_guard lock(running.mutex);
        auto& state = running.jobs[job.id()];
        state.question = question;
        // Clearing the previous answer keeps an answer to an earlier question from ending this
        // wait at once.
        state.answer.reset();
        snapshot = state;
      }
      publish(job, snapshot);
      // The answer may already have been stored by a listener during publish, so the loop checks
      // it before waiting.
      std::unique_lock lock(running.mutex);
      auto& state = running.jobs[job.id()];
      // A screen that goes away without answering leaves the job to be cancelled.
      while (!state.answer && !job.cancelled()) running.answered.wait_for(lock, std::chrono::milliseconds(250));
      // A cancelled job with no answer resolves to Abort.
      const MergeAnswer answer = state.answer.value_or(MergeAnswer::Abort);
      // Clearing the question returns the reported stage to the pipeline's own and makes further
      // answers return false.
      state.question.reset();
      return answer;
    };
    const auto forget = [&] {
      std::lock_guard lock(running.mutex);
      running.jobs.erase(job.id());
    };
    try {
      Json result = ingestResultToJson(ingestMaterial(*context, input, jobHooks));
      // Erasing the entry on both paths makes ingestState return nullopt once the job has ended.
      forget();
      return result;
    } catch (...) {
      forget();
      throw;
    }
  });
}

bool answerIngestQuestion(core::Context& ctx, const std::string& jobId, MergeAnswer answer) {
  auto& running = ctx.state->get<RunningIngests>();
  {
    std::lock_guard lock(running.mutex);
    auto it = running.jobs.find(jobId);
    // Rejects an unknown job, a job that is not asking, and a second answer to the same question.
    if (it == running.jobs.end() || !it->second.question || it->second.answer) return false;
    it->second.answer = answer;
  }
  // The notification goes out after the lock is released, so the woken job thread can take the
  // mutex at once.
  running.answered.notify_all();
  return true;
}

std::optional<Json> ingestState(core::Context& ctx, const std::string& jobId) {
  auto& running = ctx.state->get<RunningIngests>();
  std::lock_guard lock(running.mutex);
  auto it = running.jobs.find(jobId);
  if (it == running.jobs.end()) return std::nullopt;
  const auto& state = it->second;
  // Precedence is: open question, then the last reported stage, then null.
  Json stage = state.question ? Json(kMergeQuestionStage) : state.stage ? Json(*state.stage) : Json(nullptr);
  return Json{{"stage", stage},
              {"steps", stepsJson(state.steps)},
              {"question", state.question ? mergeQuestionToJson(*state.question) : Json(nullptr)}};
}

}  // namespace tessaron::llm

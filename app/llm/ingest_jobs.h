#pragma once
// The ingest as a job of the core's JobManager (kind "ingest"), for screens: stage
// events as the work happens, the merge question handed to the screen and the job
// paused until it answers. Every "job" event of an ingest carries
// detail {steps, question?}; `done`/`total` are the position of the current step in
// the list. The stage "merge-question" means: show the question and answer it with
// answerIngestQuestion. Thread-safe.
#include <string>

#include "app/core/context.h"
#include "app/core/json.h"
#include "app/llm/ingest_pipeline.h"

namespace tessaron::llm {

inline constexpr const char* kIngestJobKind = "ingest";
inline constexpr const char* kMergeQuestionStage = "merge-question";

// Starts the ingest; returns the job id at once. The job's result is
// {outcome, page, openSlug, decision, relations} (see IngestResult).
std::string startIngestJob(core::Context& ctx, IngestInput input, IngestHooks hooks = {});

// Hands the answer to the job waiting on its merge question; false when that job is not
// waiting for one. Cancelling the job answers "abort".
bool answerIngestQuestion(core::Context& ctx, const std::string& jobId, MergeAnswer answer);

// {stage (null before the first step), steps, question (null unless waiting)} of a
// running ingest, for a screen that missed events; nullopt once the job has ended.
std::optional<Json> ingestState(core::Context& ctx, const std::string& jobId);

Json ingestResultToJson(const IngestResult& result);
Json mergeQuestionToJson(const MergeQuestion& question);

}  // namespace tessaron::llm

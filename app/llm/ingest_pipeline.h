#pragma once
// The ingest of new material as one page (the new-page dialog's "创建", the CLI verb):
// the decision and the compile asked of the model at the same time, the merge question
// answered by the caller, the relation proposals, and the page stored — as a new page,
// or merged into the page the model named. Nothing is stored before both model replies
// are in and the question is answered; a failure stores nothing half-done (a page made
// for a merge that fails is removed again; see merge_journal.h for crashes).
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "app/core/context.h"
#include "app/core/json.h"

namespace tessaron::llm {

// The step lists of the progress display.
const std::vector<std::string>& fullIngestSteps();    // sending-parallel … saving
const std::vector<std::string>& shortIngestSteps();   // without analyzing-relations
const std::vector<std::string>& mergeSteps();         // preparing, merging, archiving

enum class MergeAnswer { Abort, Create, Merge };
// "abort", "create", "merge"; nullopt for anything else.
std::optional<MergeAnswer> parseMergeAnswer(const std::string& text);

struct MergeQuestion {
  std::string targetPageId;
  std::string targetTitle;  // "已有档案" when the page is not listed
  std::string reason;
};

struct IngestInput {
  std::string title;  // as typed; trimmed here
  std::string html;   // the material as HTML (deltaToLlmHtml of the document)
  Json delta;         // the document; null: the page body is made from `html`
  std::string pageId; // empty: a new random id
};

struct IngestHooks {
  // The current step (a name of the current list), as the work happens. May be called
  // from two threads while the model calls run.
  std::function<void(const std::string& stage)> onStage;
  // The step list (first the full one; shorter when the model's relation analysis is
  // skipped; the merge list while merging).
  std::function<void(const std::vector<std::string>& steps)> onSteps;
  // Asked when the model proposes merging into an existing page; blocks until answered.
  // Without it the page is created on its own.
  std::function<MergeAnswer(const MergeQuestion&)> askMerge;
  // The compile request starts this long after the decision request.
  std::chrono::milliseconds compileDelay{150};
  // Test seam: runs after the page made for a merge exists and before the merge.
  std::function<void(const std::string& pageId)> afterMergePageCreated;
};

struct IngestResult {
  std::string outcome;   // "created", "merged" or "aborted"
  Json page;             // the stored record (merged: the absorbed page); null when aborted
  std::string openSlug;  // the page to show next: the new page, or the merge target
  Json decision;         // the model's decision as used
  Json relations;        // the relation proposals stored
};

// Throws: "标题不能为空" for a blank title; the compile's WikiLlmError; store errors; a
// failed merge's error (after removing the page made for it).
IngestResult ingestMaterial(core::Context& ctx, const IngestInput& input, const IngestHooks& hooks);

}  // namespace tessaron::llm

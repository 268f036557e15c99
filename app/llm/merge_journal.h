#pragma once
// Makes the merge path of an ingest safe against a crash. The page created for a merge
// exists on its own for a moment before it is merged into its target; a process killed in
// that moment would leave it behind as a stray page. So an entry naming the page and its
// target is written to the key-value store before the page is created and removed once
// the merge is through. An entry still there later belongs to an interrupted merge:
// `finishInterruptedMerges` completes the merge the user confirmed (or, when the target is
// gone or the merge fails, removes the page), and then drops the entry.
//
// Entries: "tessaron.ingest.pending_merge." + page id → {library, pageId, targetId,
// reason, pid, startedAt}. Safe to call from several threads.
#include <cstdint>
#include <optional>
#include <string>

#include "app/core/context.h"
#include "app/core/json.h"

namespace tessaron::llm {

inline constexpr const char* kPendingMergePrefix = "tessaron.ingest.pending_merge.";
// An entry of another process that is still running is left alone unless it is this old
// (the create-and-merge it guards takes moments).
inline constexpr std::int64_t kPendingMergeStaleMs = 10LL * 60 * 1000;

struct PendingMerge {
  std::string library;
  std::string pageId;
  std::string targetId;
  std::optional<std::string> reason;
};

// Records the merge before its page is created; the entry counts as in flight in this
// process until forgotten. Throws when the store cannot be written (then nothing may be
// created).
void rememberPendingMerge(core::Context& ctx, const PendingMerge& merge);
void forgetPendingMerge(core::Context& ctx, const std::string& pageId);
// Keeps the entry but lets the next sweep of this process take it over.
void leavePendingMergeForSweep(core::Context& ctx, const std::string& pageId);

// Moves a page to the recycle bin and erases it; failures are logged, never thrown.
// True when the page is gone.
bool removeOrphanPage(core::Context& ctx, const std::string& pageId);

// Completes or undoes every interrupted merge of the active library.
// → {finished: [pageId…], removed: [pageId…]}
Json finishInterruptedMerges(core::Context& ctx);

}  // namespace tessaron::llm

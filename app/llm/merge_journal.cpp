/*
 * Records each create-and-merge in two places: a mutex-guarded set of page ids kept in `ctx.state`
 * for this process, and a journal entry in the key-value store that outlives the process.
 * `rememberPendingMerge` fills both, `forgetPendingMerge` clears both, and
 * `leavePendingMergeForSweep` clears only the in-memory id. `finishInterruptedMerges` scans the
 * entries by prefix and skips those of other libraries or those `mayTakeOver` refuses. For each
 * remaining entry it either merges the page into its target or removes the page, and it drops the
 * entry only when one of these succeeds.
 */
#include "app/llm/merge_journal.h"

#include <mutex>
#include <set>

#ifndef _WIN32
#include <csignal>
#include <cerrno>
#include <unistd.h>
#endif

#include "app/core/clock.h"
#include "app/core/log.h"
#include "app/fs/key_value_store.h"
#include "app/store/library_files.h"
#include "app/store/merges.h"
#include "app/store/page_files.h"
#include "app/store/pages.h"
#include "app/store/page_record_view.h"
#include "app/store/trash.h"

namespace tessaron::llm {

namespace {

// Pages whose create-and-merge is running in this process right now.
struct InFlightMerges {
  std::mutex mutex;
  std::set<std::string> pageIds;
};

long currentProcessId() {
#ifdef _WIN32
  return 0;
#else
  return static_cast<long>(::getpid());
#endif
}

// `kill` with signal 0 sends nothing and only checks the pid. EPERM means the process exists but
// belongs to another user, so it counts as running; any other failure means it is gone.
bool processIsRunning(long pid) {
#ifdef _WIN32
  (void)pid;
  return true;  // unknown here: the age rule decides
#else
  if (pid <= 0) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
#endif
}

// A missing or non-string field gives an empty string, so a malformed entry fails the library
// comparison and has an empty target.
std::string textOf(const Json& entry, const char* field) {
  auto it = entry.find(field);
  return it != entry.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// An entry written by this process is taken over only if its id is no longer in the in-flight set.
// An entry of a process that is not running is always taken over; a missing pid reads as 0, which
// counts as not running. An entry of another running process is taken over only once it is older
// than `kPendingMergeStaleMs`, compared strictly: started at T, it is taken over at T+600001 but
// not at T+600000. An unparsable `startedAt` keeps it untouched.
bool mayTakeOver(core::Context& ctx, const Json& entry, const std::string& pageId) {
  const long pid = entry.contains("pid") && entry["pid"].is_number_integer() ? entry["pid"].get<long>() : 0;
  if (pid == currentProcessId()) {
    auto& inFlight = ctx.state->get<InFlightMerges>();
    std::lock_guard lock(inFlight.mutex);
    return inFlight.pageIds.count(pageId) == 0;
  }
  if (!processIsRunning(pid)) return true;
  std::int64_t started = 0;
  return core::parseIsoUtc(textOf(entry, "startedAt"), started) && ctx.clock.nowMs() - started > kPendingMergeStaleMs;
}

}  // namespace

void rememberPendingMerge(core::Context& ctx, const PendingMerge& merge) {
  {
    // The id goes into the set before the entry is written, so a sweep in this process that sees
    // the new entry already finds it in flight and leaves it alone.
    auto& inFlight = ctx.state->get<InFlightMerges>();
    std::lock_guard lock(inFlight.mutex);
    inFlight.pageIds.insert(merge.pageId);
  }
  Json entry{{"library", merge.library},   {"pageId", merge.pageId},        {"targetId", merge.targetId},
             {"reason", merge.reason ? Json(*merge.reason) : Json(nullptr)}, {"pid", currentProcessId()},
             {"startedAt", ctx.clock.nowIso()}};
  try {
    ctx.kv.set(kPendingMergePrefix + merge.pageId, entry.dump());
  } catch (...) {
    // The write failed, so the id is taken back out before rethrowing; the caller then creates no
    // page.
    auto& inFlight = ctx.state->get<InFlightMerges>();
    std::lock_guard lock(inFlight.mutex);
    inFlight.pageIds.erase(merge.pageId);
    throw;
  }
}

void forgetPendingMerge(core::Context& ctx, const std::string& pageId) {
  try {
    // A failed removal is only logged. The id still leaves the in-flight set below, so a later
    // sweep of this process can take over the lingering entry.
    ctx.kv.remove(kPendingMergePrefix + pageId);
  } catch (const std::exception& e) {
    core::logWarning(std::string("[ingest] could not clear the merge journal entry: ") + e.what());
  }
  leavePendingMergeForSweep(ctx, pageId);
}

void leavePendingMergeForSweep(core::Context& ctx, const std::string& pageId) {
  auto& inFlight = ctx.state->get<InFlightMerges>();
  std::lock_guard lock(inFlight.mutex);
  inFlight.pageIds.erase(pageId);
}

bool removeOrphanPage(core::Context& ctx, const std::string& pageId) {
  try {
    // The live page is soft-deleted into the trash, then purged from the trash, so it ends up in
    // neither. If the purge throws, the page stays in the trash and false is returned.
    if (auto page = store::readPageById(ctx, pageId)) store::softDeletePage(ctx, *page);
    if (store::readPageFile(ctx, store::trashDirOf(store::libraryOf(ctx)), pageId)) store::purgePage(ctx, pageId);
    return true;
  } catch (const std::exception& e) {
    core::logError(std::string("[CreateEntryDialog] orphan page cleanup failed: ") + e.what());
    return false;
  }
}

Json finishInterruptedMerges(core::Context& ctx) {
  Json finished = Json::array();
  Json removed = Json::array();
  std::vector<std::string> keys;
  try {
    keys = ctx.kv.keysWithPrefix(kPendingMergePrefix);
  } catch (const std::exception&) {
    return Json{{"finished", finished}, {"removed", removed}};
  }
  const std::string library = store::libraryOf(ctx);
  for (const auto& key : keys) {
    std::optional<std::string> raw;
    try {
      raw = ctx.kv.get(key);
    } catch (const std::exception&) {
      // An entry that cannot be read is kept for a later sweep.
      continue;
    }
    const std::string pageId = key.substr(std::string(kPendingMergePrefix).size());
    // Parsing with exceptions off yields a discarded value for bad text, and a missing value
    // becomes null. Neither is an object, so the entry is dropped.
    const Json entry = raw ? Json::parse(*raw, nullptr, false) : Json();
    if (!entry.is_object()) {
      forgetPendingMerge(ctx, pageId);
      continue;
    }
    if (textOf(entry, "library") != library || !mayTakeOver(ctx, entry, pageId)) continue;
    const std::string targetId = textOf(entry, "targetId");
    const auto reason = entry.contains("reason") && entry["reason"].is_string()
                            ? std::optional<std::string>(entry["reason"].get<std::string>())
                            : std::nullopt;
    // No live page: it was never created, or the merge went through (it is in the bin).
    if (!store::readPageById(ctx, pageId)) {
      forgetPendingMerge(ctx, pageId);
      continue;
    }
    bool merged = false;
    if (!targetId.empty() && store::readPageById(ctx, targetId)) {
      try {
        // Merge records left by a merge cut short after writing the target are dropped first, so
        // the target ends up with one record of this page rather than two.
        store::dropUnfinishedMergeRecords(ctx, targetId, pageId);
        store::mergePageInto(ctx, pageId, targetId, reason);
        merged = true;
      } catch (const std::exception& e) {
        core::logWarning(std::string("[ingest] could not finish an interrupted merge: ") + e.what());
      }
    }
    if (merged) {
      core::logInfo("[ingest] finished an interrupted merge of " + pageId + " into " + targetId);
      finished.push_back(pageId);
      forgetPendingMerge(ctx, pageId);
    } else if (removeOrphanPage(ctx, pageId)) {
      core::logInfo("[ingest] removed the page of an interrupted merge: " + pageId);
      removed.push_back(pageId);
      forgetPendingMerge(ctx, pageId);
    }
  }
  return Json{{"finished", finished}, {"removed", removed}};
}

}  // namespace tessaron::llm

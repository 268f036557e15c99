/*
 * Finds and removes media files that no page in pages/ or trash/ refers to. Both public functions
 * take the library lock and call orphansOf, which gathers the regular files older than the grace
 * period, sorts them and lets findOrphanMedia drop those named by the library's references.
 * listOrphanMedia turns any failure into an empty list with a warning; purgeOrphanMedia removes
 * each orphan, counts the removals that succeed, and clears the usage cache after the lock is
 * released.
 */
#include "app/media/orphan_media.h"

#include <algorithm>

#include "app/core/clock.h"
#include "app/core/log.h"
#include "app/fs/file_system.h"
#include "app/fs/library_location.h"
#include "app/fs/library_locks.h"
#include "app/media/media_references.h"
#include "app/media/media_store.h"
#include "app/media/media_usage.h"

namespace tessaron::media {

namespace {

std::vector<std::string> orphansOf(core::Context& ctx, const std::string& library) {
  const std::string folder = mediaDirOf(library);
  if (!ctx.files.exists(folder)) return {};
  // Throws when a page folder cannot be listed, which aborts the whole listing, so an unread
  // library never makes every file look unreferenced.
  const auto referenced = referencedMediaOfLibrary(ctx, library);
  std::vector<std::string> files;
  const std::int64_t youngestKept = ctx.clock.nowMs() - kOrphanGraceMs;
  for (const auto& name : ctx.files.listFiles(folder)) {
    const auto st = ctx.files.stat(fs::joinPath(folder, name));
    if (!st || !st->isFile) continue;
    // Modification time in ns becomes ms. With now at 10,000,000 ms and a grace of 3,600,000 ms,
    // youngestKept is 6,400,000; a file modified at 6,400,001 ms is kept back and one at 6,400,000
    // ms is considered.
    if (st->mtimeNs / 1000000 > youngestKept) continue;
    files.push_back(name);
  }
  // Sorted so the result does not depend on the order the folder is listed in.
  std::sort(files.begin(), files.end());
  return findOrphanMedia(files, referenced);
}

}  // namespace

std::vector<std::string> findOrphanMedia(const std::vector<std::string>& fileNames, const std::set<std::string>& referenced) {
  std::vector<std::string> out;
  for (const auto& name : fileNames) {
    // References carry the "media/" prefix and file names do not, so the prefix is added before
    // the lookup.
    if (referenced.count("media/" + name) == 0) out.push_back(name);
  }
  return out;
}

std::vector<std::string> listOrphanMedia(core::Context& ctx) {
  try {
    const std::string library = ctx.location.getActiveLibraryPath();
    auto lock = ctx.locks.lock(library);
    return orphansOf(ctx, library);
  } catch (const std::exception& e) {
    core::logWarning(std::string("[media] listing unreferenced media failed: ") + e.what());
    return {};
  }
}

std::size_t purgeOrphanMedia(core::Context& ctx) {
  const std::string library = ctx.location.getActiveLibraryPath();
  std::size_t removed = 0;
  {
    auto lock = ctx.locks.lock(library);
    std::vector<std::string> orphans;
    // A failed listing leaves the list empty: nothing is removed, the cache is still cleared and 0
    // is returned.
    try {
      orphans = orphansOf(ctx, library);
    } catch (const std::exception& e) {
      core::logWarning(std::string("[media] listing unreferenced media failed: ") + e.what());
    }
    const std::string folder = mediaDirOf(library);
    for (const auto& name : orphans) {
      try {
        ctx.files.remove(fs::joinPath(folder, name));
        ++removed;
      } catch (const std::exception& e) {
        core::logWarning(std::string("[media] could not remove an unreferenced file: ") + e.what());
      }
    }
  }
  // Cleared even when nothing was removed.
  clearMediaUsageCache(ctx);
  return removed;
}

}  // namespace tessaron::media

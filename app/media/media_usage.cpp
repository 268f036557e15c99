/*
 * Measures the disk use of the active library's media folder by summing the sizes of its regular
 * files, and caches each figure per library path together with the time it was measured. The cache
 * sits in the context's shared state behind a mutex; the measuring itself runs outside the lock,
 * so two callers may both measure and the later write wins. clearMediaUsageCache drops every
 * entry, which forces the next call to measure.
 */
#include "app/media/media_usage.h"

#include <map>
#include <mutex>
#include <string>

#include "app/core/clock.h"
#include "app/fs/file_system.h"
#include "app/fs/library_location.h"
#include "app/media/media_limits.h"
#include "app/media/media_store.h"

namespace tessaron::media {

namespace {

struct UsageCache {
  struct Entry {
    std::uint64_t bytes = 0;
    std::int64_t atMs = 0;
  };
  std::mutex mutex;
  std::map<std::string, Entry> byLibrary;
};

std::uint64_t measure(core::Context& ctx, const std::string& folder) {
  try {
    if (!ctx.files.exists(folder)) return 0;
    std::uint64_t total = 0;
    for (const auto& name : ctx.files.listFiles(folder)) {
      const auto st = ctx.files.stat(fs::joinPath(folder, name));
      // Directories and entries that cannot be stat'ed add nothing.
      if (st && st->isFile) total += st->size;
    }
    return total;
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace

std::uint64_t getMediaUsage(core::Context& ctx, bool force) {
  auto& cache = ctx.state->get<UsageCache>();
  const std::string library = ctx.location.getActiveLibraryPath();
  const std::int64_t now = ctx.clock.nowMs();
  if (!force) {
    std::lock_guard lock(cache.mutex);
    auto it = cache.byLibrary.find(library);
    // With the two-minute window the test uses, a figure 119999 ms old is still answered from the
    // cache and one 120000 ms old is measured again.
    if (it != cache.byLibrary.end() && now - it->second.atMs < kMediaUsageCacheMs) return it->second.bytes;
  }
  const std::uint64_t bytes = measure(ctx, mediaDirOf(library));
  std::lock_guard lock(cache.mutex);
  // A forced measurement also refreshes the entry, so later unforced calls see the new figure.
  cache.byLibrary[library] = UsageCache::Entry{bytes, now};
  return bytes;
}

void clearMediaUsageCache(core::Context& ctx) {
  auto& cache = ctx.state->get<UsageCache>();
  std::lock_guard lock(cache.mutex);
  cache.byLibrary.clear();
}

}  // namespace tessaron::media

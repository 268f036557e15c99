#include "app/store/page_cache.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <set>
#include <unordered_map>

#include "app/fs/file_system.h"
#include "app/store/library_files.h"

namespace tessaron::store {
namespace {

// A file modified less than this before it was read may be rewritten with the same
// size and the same (coarse) timestamp; without a watch such entries are re-read on the
// next scan.
constexpr std::int64_t kRacyWindowNs = 100'000'000;

struct Entry {
  std::uint64_t size = 0;
  std::int64_t mtimeNs = 0;
  bool trusted = false;      // an unchanged size and time prove the content unchanged
  std::size_t position = 0;  // index into FolderCache::pages
};

struct FolderCache {
  std::mutex mutex;
  // Present while `pages` is current apart from the changes the watch holds.
  std::unique_ptr<fs::FolderWatch> watch;
  std::unordered_map<std::string, Entry> entries;
  // Listing order. Shared with the snapshots handed out; changed in place only while no
  // snapshot holds it, otherwise copied first, so a write to one page does not copy the
  // whole folder's list on every call.
  std::shared_ptr<FolderSnapshot::Pages> pages = std::make_shared<FolderSnapshot::Pages>();
  std::set<std::string> forgotten;  // written or removed through the store
  // Counts changes of `pages`; snapshots carry the count they were taken at.
  std::uint64_t generation = 0;
  // `pages` by id and by slug, each built when first asked for and kept current by
  // watched scans; a full scan drops them (it rebuilds the page list).
  std::unique_ptr<PageKeyIndex> ids;
  std::unique_ptr<PageKeyIndex> slugs;

  void indexAdd(const CachedPage& page) {
    if (ids) ids->add(page);
    if (slugs) slugs->add(page);
  }
  void indexRemove(const CachedPage& page) {
    if (ids) ids->remove(page);
    if (slugs) slugs->remove(page);
  }
};

// `cache.pages`, ready to change (the cache's mutex held).
FolderSnapshot::Pages& writablePages(FolderCache& cache) {
  if (cache.pages.use_count() > 1) {
    cache.pages = std::make_shared<FolderSnapshot::Pages>(*cache.pages);
  } else {
    // Pairs with the release of the last snapshot's reference: its reads come first.
    std::atomic_thread_fence(std::memory_order_acquire);
  }
  return *cache.pages;
}

// The folders one core has scanned; lives in the context's slots, so caches end with the
// core that filled them.
struct FolderCaches {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<FolderCache>> folders;
};

std::shared_ptr<FolderCache> folderCache(core::Context& ctx, const std::string& folder) {
  FolderCaches& r = ctx.state->get<FolderCaches>();
  std::lock_guard lock(r.mutex);
  auto& slot = r.folders[folder];
  if (!slot) slot = std::make_shared<FolderCache>();
  return slot;
}

std::int64_t wallNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

Entry entryFor(const std::optional<fs::FileStat>& st, std::int64_t readStartNs, std::size_t position) {
  Entry entry;
  entry.position = position;
  if (st && st->mtimeNs != 0) {
    entry.size = st->size;
    entry.mtimeNs = st->mtimeNs;
    entry.trusted = readStartNs - st->mtimeNs > kRacyWindowNs;
  }
  return entry;
}

// Reads and parses files into their places in `pages`, on several threads when there
// are many (opening a large library parses every page file once).
void readPages(fs::FileSystem& files, const std::string& folder, const std::vector<std::size_t>& slots,
               std::vector<std::shared_ptr<const CachedPage>>& pages, const std::vector<const std::string*>& names) {
  std::atomic<std::size_t> next{0};
  std::mutex failureMutex;
  std::exception_ptr failure;
  auto work = [&] {
    try {
      for (std::size_t k = next.fetch_add(1); k < slots.size(); k = next.fetch_add(1)) {
        const std::string& name = *names[k];
        pages[slots[k]] = parseCachedPage(name, files.readText(fs::joinPath(folder, name)));
      }
    } catch (...) {
      std::lock_guard lock(failureMutex);
      if (!failure) failure = std::current_exception();
      next = slots.size();
    }
  };
  constexpr std::size_t kFilesPerThread = 256;
  // Reading files that are not cached is mostly waiting for the device: more threads
  // than cores keep several reads in flight (bench_open: a cold library of 10,000 files
  // lists markedly sooner with eight readers than with two on two cores); when the files
  // are cached the extra threads only share the cores.
  constexpr std::size_t kMaxReaders = 8;
  const std::size_t wanted = std::min<std::size_t>(kMaxReaders, slots.size() / kFilesPerThread + 1);
  std::vector<std::thread> helpers;
  for (std::size_t t = 1; t < wanted; ++t) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // no more threads to be had; the others share the work
    }
  }
  work();
  for (auto& helper : helpers) helper.join();
  if (failure) std::rethrow_exception(failure);
}

FolderSnapshot publish(FolderCache& cache) {
  cache.forgotten.clear();
  ++cache.generation;
  return FolderSnapshot(cache.pages, cache.generation);
}

// Lists the folder and re-reads every file not proven unchanged by size and time.
FolderSnapshot fullScan(core::Context& ctx, const std::string& folder, FolderCache& cache) {
  // The watch starts before the listing, so nothing that happens during the scan is missed.
  cache.watch = ctx.files.watchFolder(folder);
  const std::int64_t startNs = wallNowNs();
  const std::vector<std::string> names = ctx.files.listFiles(folder);
  std::unordered_map<std::string, Entry> entries;
  entries.reserve(names.size());
  std::vector<std::shared_ptr<const CachedPage>> pages;
  pages.reserve(names.size());
  std::vector<std::size_t> toRead;
  std::vector<const std::string*> toReadNames;
  for (const auto& name : names) {
    if (!isJsonName(name)) continue;
    const std::string path = fs::joinPath(folder, name);
    const auto st = ctx.files.stat(path);
    if (st && !st->isFile) continue;
    auto it = cache.entries.find(name);
    const bool unchanged = st && it != cache.entries.end() && it->second.trusted && it->second.size == st->size &&
                           it->second.mtimeNs == st->mtimeNs && !cache.forgotten.count(name);
    if (unchanged) {
      pages.push_back((*cache.pages)[it->second.position]);
      it->second.position = pages.size() - 1;
      entries.emplace(name, it->second);
    } else {
      pages.push_back(nullptr);
      toRead.push_back(pages.size() - 1);
      toReadNames.push_back(&name);
      entries.emplace(name, entryFor(st, startNs, pages.size() - 1));
    }
  }
  readPages(ctx.files, folder, toRead, pages, toReadNames);
  cache.ids.reset();
  cache.slugs.reset();
  cache.entries = std::move(entries);
  cache.pages = std::make_shared<FolderSnapshot::Pages>(std::move(pages));
  return publish(cache);
}

// Re-reads the files the watch or the store named since the previous scan.
FolderSnapshot watchedScan(core::Context& ctx, const std::string& folder, FolderCache& cache, fs::FolderWatch::Changes changes) {
  std::set<std::string> names(changes.names.begin(), changes.names.end());
  names.insert(cache.forgotten.begin(), cache.forgotten.end());
  if (names.empty()) return FolderSnapshot(cache.pages, cache.generation);
  FolderSnapshot::Pages* pages = nullptr;  // taken for writing at the first change
  auto writable = [&]() -> FolderSnapshot::Pages& {
    if (pages == nullptr) pages = &writablePages(cache);
    return *pages;
  };
  bool removed = false;
  for (const auto& name : names) {
    if (!isJsonName(name)) continue;
    const std::string path = fs::joinPath(folder, name);
    const auto it = cache.entries.find(name);
    const std::int64_t startNs = wallNowNs();
    const auto st = ctx.files.stat(path);
    if (!st || !st->isFile) {
      if (it != cache.entries.end()) {
        auto& slot = writable()[it->second.position];
        if (slot) cache.indexRemove(*slot);
        slot = nullptr;
        cache.entries.erase(it);
        removed = true;
      }
      continue;
    }
    auto page = parseCachedPage(name, ctx.files.readText(path));
    cache.indexAdd(*page);
    if (it != cache.entries.end()) {
      auto& slot = writable()[it->second.position];
      if (slot) cache.indexRemove(*slot);
      slot = std::move(page);
      it->second = entryFor(st, startNs, it->second.position);
    } else {
      cache.entries.emplace(name, entryFor(st, startNs, writable().size()));
      writable().push_back(std::move(page));
    }
  }
  if (removed) {
    FolderSnapshot::Pages& all = writable();
    FolderSnapshot::Pages kept;
    kept.reserve(all.size());
    for (auto& page : all) {
      if (!page) continue;
      cache.entries[page->fileName].position = kept.size();
      kept.push_back(std::move(page));
    }
    all = std::move(kept);
  }
  return publish(cache);
}

// The folder as it is now (the cache's mutex held).
FolderSnapshot scanLocked(core::Context& ctx, const std::string& folder, FolderCache& cache) {
  if (cache.watch) {
    fs::FolderWatch::Changes changes = cache.watch->poll();
    if (!changes.lost) return watchedScan(ctx, folder, cache, std::move(changes));
    cache.watch.reset();
  }
  return fullScan(ctx, folder, cache);
}

}  // namespace

FolderSnapshot scanFolder(core::Context& ctx, const std::string& folder) {
  auto cache = folderCache(ctx, folder);
  std::lock_guard lock(cache->mutex);
  return scanLocked(ctx, folder, *cache);
}

namespace {

// The cache's index by `key`, built from its pages if missing (the cache's mutex held).
const PageKeyIndex& pageIndex(FolderCache& cache, PageKey key) {
  std::unique_ptr<PageKeyIndex>& index = key == PageKey::kId ? cache.ids : cache.slugs;
  if (!index) {
    index = std::make_unique<PageKeyIndex>(key);
    for (const auto& page : *cache.pages) index->add(*page);
  }
  return *index;
}

}  // namespace

void withPageIndex(core::Context& ctx, const std::string& folder, PageKey key,
                   const std::function<void(const PageKeyIndex&)>& use) {
  auto cache = folderCache(ctx, folder);
  std::lock_guard lock(cache->mutex);
  scanLocked(ctx, folder, *cache);
  use(pageIndex(*cache, key));
}

bool withPageIndexOf(core::Context& ctx, const std::string& folder, const FolderSnapshot& snapshot, PageKey key,
                     const std::function<void(const PageKeyIndex&)>& use) {
  auto cache = folderCache(ctx, folder);
  std::lock_guard lock(cache->mutex);
  if (cache->generation != snapshot.generation()) return false;
  use(pageIndex(*cache, key));
  return true;
}

void forgetPageFile(core::Context& ctx, const std::string& path) {
  auto cache = folderCache(ctx, fs::parentDir(path));
  const auto slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::lock_guard lock(cache->mutex);
  cache->forgotten.insert(name);
}

void clearPageCache(core::Context& ctx) {
  FolderCaches& r = ctx.state->get<FolderCaches>();
  std::lock_guard lock(r.mutex);
  r.folders.clear();
}

std::vector<const CachedPage*> livePagesNewestFirst(const FolderSnapshot& snapshot) {
  std::vector<const CachedPage*> live;
  live.reserve(snapshot.size());
  for (const auto& page : snapshot)
    if (page->parsed && !page->deleted && page->safeId) live.push_back(page.get());
  std::stable_sort(live.begin(), live.end(),
                   [](const CachedPage* a, const CachedPage* b) { return a->updatedAt > b->updatedAt; });
  return live;
}

}  // namespace tessaron::store

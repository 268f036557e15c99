#include "app/store/page_cache.h"

#include <chrono>
#include <map>
#include <mutex>
#include <unordered_map>

#include "app/fs/file_system.h"
#include "app/store/library_files.h"
#include "app/store/page_record.h"

namespace tessaron::store {
namespace {

// A file modified less than this before it was read may be rewritten with the same
// size and the same (coarse) timestamp; such entries are re-read on the next scan.
constexpr std::int64_t kRacyWindowNs = 100'000'000;

struct Entry {
  std::uint64_t size = 0;
  std::int64_t mtimeNs = 0;
  bool trusted = false;
  std::shared_ptr<const CachedPage> page;
};

struct FolderCache {
  std::mutex mutex;
  std::unordered_map<std::string, Entry> entries;
};

struct Registry {
  std::mutex mutex;
  std::map<std::pair<const fs::FileSystem*, std::string>, std::shared_ptr<FolderCache>> folders;
};

Registry& registry() {
  static Registry r;
  return r;
}

std::shared_ptr<FolderCache> folderCache(const fs::FileSystem* files, const std::string& folder) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  auto& slot = r.folders[{files, folder}];
  if (!slot) slot = std::make_shared<FolderCache>();
  return slot;
}

std::int64_t wallNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::shared_ptr<const CachedPage> parsePage(const std::string& name, const std::optional<std::string>& text) {
  auto page = std::make_shared<CachedPage>();
  page->fileName = name;
  if (!text) return page;
  auto parsed = parseFileText(*text);
  if (!parsed || !parsed->is_object()) return page;
  page->parsed = true;
  page->summaryPreview = summaryPreview(*parsed);
  page->plainPreview = plainPreview(*parsed);
  parsed->erase("content");
  page->light = std::move(*parsed);
  return page;
}

}  // namespace

FolderSnapshot scanFolder(api::Context& ctx, const std::string& folder) {
  const std::int64_t startNs = wallNowNs();
  const std::vector<std::string> names = ctx.files.listFiles(folder);
  auto cache = folderCache(&ctx.files, folder);
  std::lock_guard lock(cache->mutex);
  std::unordered_map<std::string, Entry> next;
  next.reserve(names.size());
  FolderSnapshot out;
  out.reserve(names.size());
  for (const auto& name : names) {
    if (!isJsonName(name)) continue;
    const std::string path = fs::joinPath(folder, name);
    const auto st = ctx.files.stat(path);
    if (st && !st->isFile) continue;
    auto it = cache->entries.find(name);
    if (st && it != cache->entries.end() && it->second.trusted && it->second.size == st->size &&
        it->second.mtimeNs == st->mtimeNs) {
      out.push_back(it->second.page);
      next.emplace(name, std::move(it->second));
      continue;
    }
    Entry entry;
    entry.page = parsePage(name, ctx.files.readText(path));
    out.push_back(entry.page);
    if (st && st->mtimeNs != 0) {
      entry.size = st->size;
      entry.mtimeNs = st->mtimeNs;
      entry.trusted = startNs - st->mtimeNs > kRacyWindowNs;
      next.emplace(name, std::move(entry));
    }
  }
  cache->entries = std::move(next);
  return out;
}

void forgetPageFile(api::Context& ctx, const std::string& path) {
  auto cache = folderCache(&ctx.files, fs::parentDir(path));
  const auto slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::lock_guard lock(cache->mutex);
  cache->entries.erase(name);
}

void clearPageCache() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  for (auto& [key, folder] : r.folders) {
    std::lock_guard inner(folder->mutex);
    folder->entries.clear();
  }
}

}  // namespace tessaron::store

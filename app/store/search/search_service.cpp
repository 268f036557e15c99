#include "app/store/search/search_service.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

#include "app/core/context.h"
#include "app/fs/library_location.h"
#include "app/fs/library_locks.h"
#include "app/store/library_files.h"
#include "app/store/page_cache.h"
#include "app/store/page_events.h"
#include "app/store/page_record_view.h"
#include "app/store/pages.h"
#include "app/store/search/search_records.h"
#include "app/store/search/search_refresh.h"

namespace tessaron::store {
namespace {

// Reasons whose event names every page it touched; anything else (a merge touches two
// pages, a sync or import many, "trash-emptied" none by id) means the whole list.
bool namesEveryTouchedPage(const std::string& reason) {
  static const std::set<std::string, std::less<>> reasons = {"created", "updated", "group-changed",
                                                              "soft-deleted", "restored", "purged"};
  return reasons.count(reason) > 0;
}

// What changed since the index last caught up, as the page-change events said.
class PendingChanges {
 public:
  void note(const std::string& reason, const std::optional<std::string>& pageId) {
    std::lock_guard lock(mutex_);
    if (pageId && namesEveryTouchedPage(reason)) {
      pageIds_.insert(*pageId);
    } else {
      everything_ = true;
    }
  }
  void noteEverything() {
    std::lock_guard lock(mutex_);
    everything_ = true;
  }
  // Hands over what was recorded and forgets it.
  std::pair<bool, std::vector<std::string>> take() {
    std::lock_guard lock(mutex_);
    std::pair<bool, std::vector<std::string>> out{everything_, {pageIds_.begin(), pageIds_.end()}};
    everything_ = false;
    pageIds_.clear();
    return out;
  }

 private:
  std::mutex mutex_;
  bool everything_ = false;
  std::set<std::string> pageIds_;
};

struct SearchService {
  SearchIndex index;
  SearchRefresher refresher{index};
  std::shared_ptr<PendingChanges> pending = std::make_shared<PendingChanges>();
  std::once_flag subscribeOnce;
  std::function<void()> unsubscribe;
  // Held while a query applies the recorded changes: a query that arrives meanwhile
  // waits for them instead of searching the index half-updated.
  std::mutex catchUpMutex;
  std::mutex lastMutex;
  SearchCatchUp last;

  SearchService() = default;
  SearchService(const SearchService&) = delete;
  SearchService& operator=(const SearchService&) = delete;
  ~SearchService() {
    if (unsubscribe) unsubscribe();
  }

  void remember(SearchCatchUp::Kind kind, const RefreshReport& report) {
    std::lock_guard lock(lastMutex);
    last = SearchCatchUp{kind, report.reread, report.removed};
  }
};

SearchService& serviceOf(core::Context& ctx) {
  SearchService& service = ctx.state->get<SearchService>();
  std::call_once(service.subscribeOnce, [&] {
    // The listener holds the record, not the service, so an event published while the
    // core shuts down never reaches a destroyed service.
    service.unsubscribe = onPagesChanged(
        ctx, [pending = service.pending](const std::string& reason, const std::optional<std::string>& pageId) {
          pending->note(reason, pageId);
        });
  });
  return service;
}

// Reads a page for the index: from the page cache when its cached file is current, so a
// first build parses each file once; pages that readPageById would migrate or repair,
// and ids not in the snapshot, go through it so its write-back still happens.
IndexRecordReader snapshotReader(core::Context& ctx, const FolderSnapshot& snapshot) {
  // Points into the snapshot, which the returned reader keeps alive.
  auto byName = std::make_shared<std::unordered_map<std::string_view, const std::shared_ptr<const CachedPage>*>>();
  byName->reserve(snapshot.size());
  for (const auto& page : snapshot) byName->emplace(page->fileName, &page);
  return [&ctx, byName, snapshot](const std::string& id) -> std::optional<IndexedDocument> {
    if (isSafePageId(id)) {
      const auto it = byName->find(id + ".json");
      if (it != byName->end() && (*it->second)->parsed && !(*it->second)->needsRewrite)
        return indexedDocumentSharingText(*it->second);
    }
    const std::optional<Json> record = readPageById(ctx, id);
    if (!record) return std::nullopt;
    return indexedDocumentFromRecord(*record);
  };
}

FolderSnapshot pagesSnapshot(core::Context& ctx, const std::string& library) {
  auto guard = ctx.locks.lock(library);
  return scanFolder(ctx, pagesDirOf(library));
}

RefreshReport refreshFromSummaries(core::Context& ctx, SearchService& service, const Json& summaries,
                                   const std::string& library) {
  FolderSnapshot snapshot;
  if (summaries.is_array() && !summaries.empty()) snapshot = pagesSnapshot(ctx, library);
  return service.refresher.refresh(stampsFromSummaries(summaries), snapshotReader(ctx, snapshot), library);
}

// The live pages as listAllPages lists them (newest `updatedAt` first), without building
// their summaries.
RefreshReport refreshFromLibrary(core::Context& ctx, SearchService& service, const std::string& library) {
  const FolderSnapshot snapshot = pagesSnapshot(ctx, library);
  const std::vector<const CachedPage*> live = livePagesNewestFirst(snapshot);
  std::vector<PageStamp> stamps;
  stamps.reserve(live.size());
  for (const CachedPage* page : live)
    if (auto stamp = stampOfRecord(page->fields)) stamps.push_back(std::move(*stamp));
  return service.refresher.refresh(stamps, snapshotReader(ctx, snapshot), library);
}

// Re-reads the named pages only. Returns nullopt when a page does not look the way the
// library listing would show it (its record names another id), so the caller falls back
// to the whole list.
std::optional<RefreshReport> refreshNamedPages(core::Context& ctx, SearchService& service,
                                               const std::vector<std::string>& ids, const std::string& library) {
  std::vector<PageStamp> present;
  std::vector<std::string> gone;
  auto docs = std::make_shared<std::unordered_map<std::string, IndexedDocument>>();
  for (const std::string& id : ids) {
    const std::optional<Json> record = readPageById(ctx, id);
    if (!record || PageRecordView(*record).isTrashed()) {
      gone.push_back(id);
      continue;
    }
    std::optional<PageStamp> stamp = stampOfRecord(*record);
    std::optional<IndexedDocument> doc = indexedDocumentFromRecord(*record);
    if (!stamp || stamp->id != id || !doc) return std::nullopt;
    present.push_back(std::move(*stamp));
    docs->emplace(id, std::move(*doc));
  }
  return service.refresher.refreshSome(
      present, gone,
      [docs](const std::string& id) -> std::optional<IndexedDocument> {
        const auto it = docs->find(id);
        if (it == docs->end()) return std::nullopt;
        return it->second;
      },
      library);
}

void catchUp(core::Context& ctx, SearchService& service) {
  std::lock_guard lock(service.catchUpMutex);
  const std::string library = ctx.location.getActiveLibraryPath();
  auto [everything, ids] = service.pending->take();
  if (!service.refresher.covers(library)) everything = true;
  if (!everything && ids.empty()) {
    service.remember(SearchCatchUp::Kind::None, RefreshReport{});
    return;
  }

  RefreshReport report;
  SearchCatchUp::Kind kind = SearchCatchUp::Kind::Pages;
  std::optional<RefreshReport> some;
  if (!everything) some = refreshNamedPages(ctx, service, ids, library);
  if (some) {
    report = *some;
  } else {
    kind = SearchCatchUp::Kind::Library;
    report = refreshFromLibrary(ctx, service, library);
  }
  // A page that could not be read now is tried again at the next query.
  if (report.failed > 0 || report.aborted) service.pending->noteEverything();
  service.remember(kind, report);
}

}  // namespace

void refreshSearchIndex(core::Context& ctx, const Json& summaries) {
  SearchService& service = serviceOf(ctx);
  refreshFromSummaries(ctx, service, summaries, ctx.location.getActiveLibraryPath());
}

void refreshSearchIndexFromLibrary(core::Context& ctx) {
  SearchService& service = serviceOf(ctx);
  service.pending->take();
  refreshFromLibrary(ctx, service, ctx.location.getActiveLibraryPath());
}

const SearchIndex& currentSearchIndex(core::Context& ctx) {
  SearchService& service = serviceOf(ctx);
  catchUp(ctx, service);
  return service.index;
}

SearchCatchUp lastSearchCatchUp(core::Context& ctx) {
  SearchService& service = serviceOf(ctx);
  std::lock_guard lock(service.lastMutex);
  return service.last;
}

}  // namespace tessaron::store

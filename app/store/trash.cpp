/*
 * Moves pages between the live pages folder and the trash folder, and erases them from the trash,
 * keeping the library manifest counters in step. Each mutating operation locks the library and
 * loads the manifest before touching files. It then writes or removes page files and applies a
 * ManifestDeltas through bumpManifest. Erasures also record "page" tombstones via addTombstones.
 * The pages-changed event is emitted only after the lock scope closes. archivePageToTrash is the
 * bare move with no lock, counters or event, and cleanupExpiredTrash emits no event.
 */
#include "app/store/trash.h"

#include <algorithm>

#include "app/core/clock.h"
#include "app/core/command_error.h"
#include "app/fs/file_system.h"
#include "app/fs/library_locks.h"
#include "app/store/group_files.h"
#include "app/store/library_files.h"
#include "app/store/manifest.h"
#include "app/store/page_cache.h"
#include "app/store/page_events.h"
#include "app/store/page_files.h"
#include "app/store/compiled_page_view.h"
#include "app/store/page_record.h"
#include "app/store/page_record_view.h"
#include "app/store/tombstone_views.h"

namespace tessaron::store {
namespace {

// Reads the id through PageRecordView and rejects, through core::fail, any id that isSafePageId
// refuses, before the id is used to build a file path.
std::string requirePageId(const Json& page) {
  const std::string id = PageRecordView(page).id();
  if (!isSafePageId(id)) core::fail("Invalid page id: " + id);
  return id;
}

Json tombstone(const std::string& id, const std::string& at) { return TombstoneView::make(id, "page", at); }

}  // namespace

// The trash copy is written before the live file is removed, so a failure in between leaves the
// page in both folders rather than in neither.
Json archivePageToTrash(core::Context& ctx, const std::string& library, const Json& record) {
  const std::string id = requirePageId(record);
  ctx.files.ensureDir(trashDirOf(library));
  Json trashed = record;
  PageRecord(trashed).setDeletedAt(ctx.clock.nowIso());
  writePageFile(ctx, trashDirOf(library), trashed);
  removePageFile(ctx, pagesDirOf(library), id);
  return trashed;
}

void softDeletePage(core::Context& ctx, const Json& page) {
  const std::string id = requirePageId(page);
  const std::string library = libraryOf(ctx);
  {
    auto guard = ctx.locks.lock(library);
    loadManifest(ctx, library);  // before the move, so a rebuild does not count it twice
    const std::string now = ctx.clock.nowIso();
    ctx.files.ensureDir(trashDirOf(library));
    Json trashed = page;
    PageRecord(trashed).setDeletedAt(now);
    writePageFile(ctx, trashDirOf(library), trashed);
    removePageFile(ctx, pagesDirOf(library), id);
    ManifestDeltas d;
    d.pageDelta = -1;
    d.trashDelta = 1;
    d.trashOldestAt = earlierTrashOldestAt(loadManifest(ctx, library), now);
    bumpManifest(ctx, library, d);
  }
  // Emitted outside the guard's scope, so event listeners run after the library lock is released.
  emitPagesChanged(ctx, "soft-deleted", id);
}

Json restorePage(core::Context& ctx, const Json& page, const std::optional<Json>& llmResponse) {
  const std::string id = requirePageId(page);
  const std::string library = libraryOf(ctx);
  Json record = page;
  {
    auto guard = ctx.locks.lock(library);
    loadManifest(ctx, library);
    ctx.files.ensureDir(pagesDirOf(library));
    PageRecord restored(record);
    // Only an object response is applied. Within it, each of title, page types, tags and related
    // topics is applied only when present, and anything else keeps the trashed value.
    if (llmResponse && llmResponse->is_object()) {
      const CompiledPageView llm(*llmResponse);
      if (auto title = llm.title()) restored.setTitle(*title);
      if (const Json* types = llm.pageTypesAsStored()) restored.setPageTypes(normalizeTypes(*types, effectiveTypes(record)));
      if (llm.hasTagList()) restored.setTags(llm.tags());
      if (llm.hasRelatedTopicList()) restored.setRelated(llm.relatedTopics());
    }
    restored.removeDeletedAt();
    restored.setUpdatedAt(ctx.clock.nowIso());
    // Version goes up by one, e.g. 4 becomes 5.
    restored.setVersion(restored.version() + 1);
    // restored edits record in place, so record is what gets written and returned: it no longer
    // has deletedAt and carries the new updatedAt and version.
    writePageFile(ctx, pagesDirOf(library), record);
    removePageFile(ctx, trashDirOf(library), id);
    ManifestDeltas d;
    d.pageDelta = 1;
    d.trashDelta = -1;
    // Recomputed from the remaining trash files, since the restored page may have been the oldest
    // one there.
    d.trashOldestAt = earliestTrashDeletedAt(ctx, library);
    bumpManifest(ctx, library, d);
  }
  emitPagesChanged(ctx, "restored", id);
  return record;
}

void purgePage(core::Context& ctx, const std::string& id) {
  if (!isSafePageId(id)) core::fail("Invalid page id: " + id);
  const std::string library = libraryOf(ctx);
  {
    auto guard = ctx.locks.lock(library);
    loadManifest(ctx, library);
    // The tombstone is written before the file is removed, and it is added even when no trash file
    // exists for this id.
    addTombstones(ctx, library, Json::array({tombstone(id, ctx.clock.nowIso())}));
    // A page already gone (purged from another window, emptied, expired) was counted
    // out then; counting it again would hide a page that is still in the bin.
    const bool wasInTrash = ctx.files.exists(pageFilePath(trashDirOf(library), id));
    removePageFile(ctx, trashDirOf(library), id);
    ManifestDeltas d;
    if (wasInTrash) d.trashDelta = -1;
    d.trashOldestAt = earliestTrashDeletedAt(ctx, library);
    bumpManifest(ctx, library, d);
  }
  emitPagesChanged(ctx, "purged", id);
}

void emptyTrash(core::Context& ctx) {
  const std::string library = libraryOf(ctx);
  {
    auto guard = ctx.locks.lock(library);
    loadManifest(ctx, library);
    const std::string folder = trashDirOf(library);
    const std::string now = ctx.clock.nowIso();
    Json tombstones = Json::array();
    std::int64_t count = 0;
    for (const auto& name : ctx.files.listFiles(folder)) {
      if (!isJsonName(name)) continue;
      const std::string path = fs::joinPath(folder, name);
      ctx.files.remove(path);
      forgetPageFile(ctx, path);
      // The id is the file name without its last five characters, e.g. "abc.json" gives "abc".
      tombstones.push_back(tombstone(name.substr(0, name.size() - 5), now));
      ++count;
    }
    addTombstones(ctx, library, tombstones);
    ManifestDeltas d;
    // Counts only the .json files removed above; other files stay in the folder and are not
    // counted.
    d.trashDelta = -count;
    bumpManifest(ctx, library, d);
  }
  emitPagesChanged(ctx, "trash-emptied");
}

Json listTrash(core::Context& ctx) {
  const std::string library = libraryOf(ctx);
  auto guard = ctx.locks.lock(library);
  std::vector<Json> items;
  for (const auto& page : scanFolder(ctx, trashDirOf(library)))
    if (page->parsed) items.push_back(buildTrashItem(page->fields, page->plainPreview));
  // Stable sort on updatedAt, newest first, so entries with equal updatedAt keep their scan order.
  // Timestamps compare as strings, which orders ISO times of one format chronologically.
  std::stable_sort(items.begin(), items.end(), [](const Json& a, const Json& b) {
    return PageRecordView(a).updatedAt() > PageRecordView(b).updatedAt();
  });
  Json out = Json::array();
  for (auto& i : items) out.push_back(std::move(i));
  return out;
}

int cleanupExpiredTrash(core::Context& ctx, int days) {
  const std::string library = libraryOf(ctx);
  auto guard = ctx.locks.lock(library);
  loadManifest(ctx, library);
  const std::int64_t nowMs = ctx.clock.nowMs();
  // The arithmetic is 64-bit: 30 days is 30 × 86,400,000 = 2,592,000,000 ms, above the 32-bit int
  // limit.
  const std::string cutoff = core::formatIsoUtc(nowMs - static_cast<std::int64_t>(days) * 86400000LL);
  const std::string folder = trashDirOf(library);
  std::vector<std::string> erased;
  for (const auto& page : scanFolder(ctx, folder)) {
    if (!page->parsed) continue;
    const auto at = PageRecordView(page->fields).deletedAt();
    // The comparison is strict less-than, so a page deleted exactly at the cutoff stays. A page
    // with no deletedAt is never erased by expiry.
    if (!at || !(*at < cutoff)) continue;
    const std::string path = fs::joinPath(folder, page->fileName);
    ctx.files.remove(path);
    forgetPageFile(ctx, path);
    erased.push_back(page->fileName.substr(0, page->fileName.size() - 5));
  }
  // With nothing expired, this returns before writing any tombstone or the manifest.
  if (erased.empty()) return 0;
  const std::string now = core::formatIsoUtc(nowMs);
  Json tombstones = Json::array();
  // All tombstones share one time, now, rather than each page's own deletedAt.
  for (const auto& id : erased) tombstones.push_back(tombstone(id, now));
  addTombstones(ctx, library, tombstones);
  ManifestDeltas d;
  d.trashDelta = -static_cast<std::int64_t>(erased.size());
  d.trashOldestAt = earliestTrashDeletedAt(ctx, library);
  bumpManifest(ctx, library, d);
  return static_cast<int>(erased.size());
}

}  // namespace tessaron::store

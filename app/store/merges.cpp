/*
 * Merges one page into another and splits such merges again, each under the library lock. A merge
 * appends a mergedFrom record to the target and writes it. It then gives the source a mergedInto
 * record with the same id, archives it to trash, bumps the manifest and rereads both files. A
 * split finds the mergedFrom entry by that id, returns the absorbed page from trash, strips its
 * block from the main text, removes both merge records and links the pages by fresh related
 * relations. dropUnfinishedMergeRecords cleans up a merge cut short between its two writes.
 */
#include "app/store/merges.h"

#include "app/core/clock.h"
#include "app/core/command_error.h"
#include "app/core/random.h"
#include "app/content/text_forms.h"
#include "app/fs/file_system.h"
#include "app/fs/library_locks.h"
#include "app/store/library_files.h"
#include "app/store/manifest.h"
#include "app/store/page_events.h"
#include "app/store/page_files.h"
#include "app/store/page_record.h"
#include "app/store/page_record_view.h"
#include "app/store/pages.h"
#include "app/store/record_set.h"
#include "app/store/relation_views.h"
#include "app/store/relations.h"
#include "app/store/trash.h"
#include "app/text/trim.h"

namespace tessaron::store {
namespace {

// Replaces every "related" relation of `record` to `other` by one new relation.
void replaceRelated(core::Context& ctx, Json& record, const Json& other, double confidence, const std::string& now) {
  const PageRecordView otherPage(other);
  const std::string otherId = otherPage.id();
  // Every earlier related relation to `other` is dropped first, so repeated calls leave exactly
  // one related relation to it.
  Json kept = Json::array();
  for (const auto& r : PageRecordView(record).outgoingRelations())
    if (!(PageRelationView(r).targetId() == otherId && PageRelationView(r).relationType() == "related")) kept.push_back(r);
  const std::string id = ctx.random.uuidV4();
  kept.push_back(PageRelation::make({id, otherId, otherPage.slug(), otherPage.title(), "related", confidence,
                                     "由合并关系拆出，两页共享同一主题", "auto", now, std::nullopt}));
  PageRecord(record).setOutgoingRelations(kept);
}

}  // namespace

std::string stripMergedBlock(const std::string& text, const std::string& absorbedId) {
  const std::string begin = "--- BEGIN-MERGED-FROM: " + absorbedId + " ---";
  const std::string end = "--- END-MERGED-FROM: " + absorbedId + " ---";
  const auto b = text.find(begin);
  if (b == std::string::npos) return text;
  // Only the first begin marker counts and the end marker is searched after it; the text before
  // begin and after end is joined and then trimmed.
  const auto e = text.find(end, b + begin.size());
  if (e == std::string::npos) return text;
  return text::trimWellFormed(text.substr(0, b) + text.substr(e + end.size()));
}

Json mergePageInto(core::Context& ctx, const std::string& sourcePageId, const std::string& targetPageId,
                   const std::optional<std::string>& reason, const MergeStageCallback& onStageChange) {
  auto stage = [&](const char* name) {
    if (onStageChange) onStageChange(name);
  };
  if (sourcePageId == targetPageId) core::fail("不能合并到自己");
  const std::string library = libraryOf(ctx);
  Json source;
  Json target;
  std::string mergeId;
  {
    auto guard = ctx.locks.lock(library);
    stage("preparing");
    loadManifest(ctx, library);  // exists before any file moves, so no move is counted twice
    auto s = readPageById(ctx, sourcePageId);
    if (!s) core::fail("Source page not found: " + sourcePageId);
    auto t = readPageById(ctx, targetPageId);
    if (!t) core::fail("Target page not found: " + targetPageId);
    const PageRecordView absorbed(*s);
    if (absorbed.isTrashed()) core::fail("Source page 已在 trash,无法合并");
    stage("merging");
    Json keyPoints = Json::array();
    for (const auto& k : content::extractKeyPoints(absorbed.contentDelta())) keyPoints.push_back(k);
    // When the content delta yields no key points, they are taken from the plain text instead.
    if (keyPoints.empty()) keyPoints = textKeyPoints(absorbed.contentText(), 5);
    const std::string now = ctx.clock.nowIso();
    mergeId = ctx.random.uuidV4();
    target = *t;
    PageRecord absorbing(target);
    absorbing.mergedFromForUpdate().push_back(
        MergeRecordView::make({mergeId, absorbed.id(), absorbed.slug(), absorbed.title(), now, reason, keyPoints}));
    absorbing.setUpdatedAt(now);
    absorbing.setVersion(absorbing.version() + 1);
    // The target is written before the source is archived, so an interruption here leaves a
    // mergedFrom record whose source is still live, which dropUnfinishedMergeRecords removes.
    writePageFile(ctx, pagesDirOf(library), target);

    stage("archiving");
    source = *s;
    PageRecord(source).mergedIntoForUpdate().push_back(
        MergeRecordView::make({mergeId, absorbing.id(), absorbing.slug(), absorbing.title(), now, reason, std::nullopt}));
    source = archivePageToTrash(ctx, library, source);

    ManifestDeltas d;
    d.pageDelta = -1;
    d.trashDelta = 1;
    // One merge record on each side, matching what rebuildManifest counts.
    d.relationCountDelta = 2;
    // The source was trashed at `now`, so the oldest trash time becomes the earlier of the stored
    // one and now.
    d.trashOldestAt = earlierTrashOldestAt(loadManifest(ctx, library), now);
    bumpManifest(ctx, library, d);

    // Returns the files as stored and migrated; a failed reread keeps the in-memory copy.
    if (auto reread = readPageFile(ctx, trashDirOf(library), sourcePageId)) source = migratePageFileIfNeeded(*reread, now);
    if (auto reread = readPageFile(ctx, pagesDirOf(library), targetPageId)) target = migratePageFileIfNeeded(*reread, now);
  }
  // Sent after the lock is released.
  emitPagesChanged(ctx, "merged", sourcePageId);
  return Json{{"source", source}, {"target", target}, {"relationId", mergeId}};
}

int dropUnfinishedMergeRecords(core::Context& ctx, const std::string& targetPageId, const std::string& sourcePageId) {
  // Unsafe ids return 0 instead of failing.
  if (!isSafePageId(targetPageId) || !isSafePageId(sourcePageId)) return 0;
  const std::string library = libraryOf(ctx);
  auto guard = ctx.locks.lock(library);
  // Only a live source means the merge was cut short; once the source is archived, its records
  // stay.
  if (!readPageFile(ctx, pagesDirOf(library), sourcePageId)) return 0;
  auto target = readPageFile(ctx, pagesDirOf(library), targetPageId);
  if (!target) return 0;
  Json kept = Json::array();
  int dropped = 0;
  // Every record of that source is dropped, not only one.
  for (const auto& m : PageRecordView(*target).mergedFrom()) {
    if (MergeRecordView(m).sourceId() == sourcePageId) ++dropped;
    else kept.push_back(m);
  }
  if (dropped == 0) return 0;
  PageRecord(*target).setMergedFrom(kept);
  writePageFile(ctx, pagesDirOf(library), *target);
  return dropped;
}

Json splitPageFromMerge(core::Context& ctx, const std::string& mergeRelationId) {
  const std::string library = libraryOf(ctx);
  Json absorbed;
  Json main;
  std::string absorbedId;
  {
    auto guard = ctx.locks.lock(library);
    loadManifest(ctx, library);
    std::string mainId;
    Json entry;
    {
      // Full records are copied out so the set is released before any file is written.
      RecordSet set(ctx, library);
      for (const auto& r : set.all()) {
        for (const auto& m : PageRecordView(*r.fields).mergedFrom()) {
          if (MergeRecordView(m).relationId() == mergeRelationId) {
            mainId = r.id;
            entry = m;
            break;
          }
        }
        if (!mainId.empty()) break;
      }
      if (mainId.empty()) core::fail("找不到这条合并关系");
      absorbedId = MergeRecordView(entry).sourceId();
      const RecordRef* ref = set.byId(absorbedId);
      if (!ref || !set.full(absorbedId)) core::fail("找不到被合并的源 page");
      if (!set.full(mainId)) core::fail("找不到这条合并关系");
      absorbed = *set.full(absorbedId);
      main = *set.full(mainId);
    }
    const std::string now = ctx.clock.nowIso();
    PageRecord absorbedPage(absorbed);
    PageRecord mainPage(main);
    const bool fromTrash = absorbedPage.isTrashed();
    // The page file is written into pages before the trash copy is removed, so an interruption
    // leaves two copies rather than none.
    if (fromTrash) {
      ctx.files.ensureDir(pagesDirOf(library));
      absorbedPage.removeDeletedAt();
      writePageFile(ctx, pagesDirOf(library), absorbed);
      removePageFile(ctx, trashDirOf(library), absorbedId);
    }
    if (mainPage.hasContentText()) mainPage.setContentText(stripMergedBlock(mainPage.contentText(), absorbedId));
    Json remaining = Json::array();
    for (const auto& m : mainPage.mergedFrom())
      if (MergeRecordView(m).relationId() != mergeRelationId) remaining.push_back(m);
    // Counts every mergedFrom record with this id, normally 1; with the mergedInto side below, the
    // total is normally 2.
    std::int64_t removedLinks = static_cast<std::int64_t>(mainPage.mergedFrom().size() - remaining.size());
    mainPage.setMergedFrom(remaining);
    mainPage.setUpdatedAt(now);
    mainPage.setVersion(mainPage.version() + 1);
    // writeRecordWhereItBelongs is used because the main page may itself be trashed (see
    // mainFolder below); main is written again after its related relation is replaced.
    writeRecordWhereItBelongs(ctx, library, main);

    Json into = Json::array();
    for (const auto& m : absorbedPage.mergedInto())
      if (MergeRecordView(m).relationId() != mergeRelationId) into.push_back(m);
    removedLinks += static_cast<std::int64_t>(absorbedPage.mergedInto().size() - into.size());
    absorbedPage.setMergedInto(into);
    // The absorbed side gets confidence 0.9 and the main side 0.81.
    replaceRelated(ctx, absorbed, main, 0.9, now);
    writeRecordWhereItBelongs(ctx, library, absorbed);

    replaceRelated(ctx, main, absorbed, 0.81, now);
    writeRecordWhereItBelongs(ctx, library, main);

    // relationCount counts merge records, so the two records removed here leave it;
    // keeping it unchanged would make it drift away from what a rebuild counts.
    ManifestDeltas d;
    d.relationCountDelta = -removedLinks;
    if (fromTrash) {
      d.pageDelta = 1;
      d.trashDelta = -1;
      // Recomputed after the trash file was removed; when no dated record remains it is nullopt,
      // and the stored value is then removed only if the trash count reaches 0.
      d.trashOldestAt = earliestTrashDeletedAt(ctx, library);
    }
    bumpManifest(ctx, library, d);
    const std::string mainFolder = mainPage.isTrashed() ? trashDirOf(library) : pagesDirOf(library);
    // The absorbed page is read back from pages, where the split left it.
    if (auto r = readPageFile(ctx, pagesDirOf(library), absorbedId)) absorbed = migratePageFileIfNeeded(*r, now);
    if (auto r = readPageFile(ctx, mainFolder, mainPage.id())) main = migratePageFileIfNeeded(*r, now);
  }
  // Reported as an update of the absorbed page.
  emitPagesChanged(ctx, "updated", absorbedId);
  return Json{{"source", absorbed}, {"main", main}};
}

}  // namespace tessaron::store

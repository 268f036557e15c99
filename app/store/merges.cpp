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
#include "app/store/pages.h"
#include "app/store/record_set.h"
#include "app/store/relations.h"
#include "app/store/trash.h"
#include "app/text/trim.h"

namespace tessaron::store {
namespace {

bool hasDeletedAt(const Json& r) { return r.contains("deletedAt") && !r["deletedAt"].is_null(); }

const Json& bodyOf(const Json& record) {
  static const Json null;
  if (!record.contains("content") || !record["content"].is_object() || !record["content"].contains("delta")) return null;
  return record["content"]["delta"];
}

std::string contentTextOf(const Json& record) {
  return record.contains("content") && record["content"].is_object() ? textField(record["content"], "text") : "";
}

// Replaces every "related" relation of `record` to `otherId` by one new relation.
void replaceRelated(core::Context& ctx, Json& record, const Json& other, double confidence, const std::string& now) {
  const std::string otherId = textField(other, "id");
  Json kept = Json::array();
  for (const auto& r : listField(record, "outgoingRelations"))
    if (!(textField(r, "targetId") == otherId && textField(r, "relationType") == "related")) kept.push_back(r);
  kept.push_back(Json{{"id", ctx.random.uuidV4()}, {"targetId", otherId}, {"targetSlug", textField(other, "slug")},
                      {"targetTitle", textField(other, "title")}, {"relationType", "related"}, {"confidence", confidence},
                      {"reason", "由合并关系拆出，两页共享同一主题"}, {"status", "auto"}, {"createdAt", now}});
  record["outgoingRelations"] = kept;
}

}  // namespace

std::string stripMergedBlock(const std::string& text, const std::string& absorbedId) {
  const std::string begin = "--- BEGIN-MERGED-FROM: " + absorbedId + " ---";
  const std::string end = "--- END-MERGED-FROM: " + absorbedId + " ---";
  const auto b = text.find(begin);
  if (b == std::string::npos) return text;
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
    if (hasDeletedAt(*s)) core::fail("Source page 已在 trash,无法合并");
    stage("merging");
    Json keyPoints = Json::array();
    for (const auto& k : content::extractKeyPoints(bodyOf(*s))) keyPoints.push_back(k);
    if (keyPoints.empty()) keyPoints = textKeyPoints(contentTextOf(*s), 5);
    const std::string now = ctx.clock.nowIso();
    mergeId = ctx.random.uuidV4();
    target = *t;
    Json from{{"relationId", mergeId}, {"sourceId", textField(*s, "id")}, {"sourceSlug", textField(*s, "slug")},
              {"sourceTitle", textField(*s, "title")}, {"mergedAt", now}};
    if (reason) from["reason"] = *reason;
    from["keyPoints"] = keyPoints;
    if (!target["mergedFrom"].is_array()) target["mergedFrom"] = Json::array();
    target["mergedFrom"].push_back(from);
    target["updatedAt"] = now;
    target["version"] = target.value("version", 0) + 1;
    writePageFile(ctx, pagesDirOf(library), target);

    stage("archiving");
    source = *s;
    Json into{{"relationId", mergeId}, {"sourceId", textField(target, "id")}, {"sourceSlug", textField(target, "slug")},
              {"sourceTitle", textField(target, "title")}, {"mergedAt", now}};
    if (reason) into["reason"] = *reason;
    if (!source["mergedInto"].is_array()) source["mergedInto"] = Json::array();
    source["mergedInto"].push_back(into);
    source = archivePageToTrash(ctx, library, source);

    ManifestDeltas d;
    d.pageDelta = -1;
    d.trashDelta = 1;
    d.relationCountDelta = 2;
    d.trashOldestAt = earlierTrashOldestAt(loadManifest(ctx, library), now);
    bumpManifest(ctx, library, d);

    if (auto reread = readPageFile(ctx, trashDirOf(library), sourcePageId)) source = migratePageFileIfNeeded(*reread, now);
    if (auto reread = readPageFile(ctx, pagesDirOf(library), targetPageId)) target = migratePageFileIfNeeded(*reread, now);
  }
  emitPagesChanged(ctx, "merged", sourcePageId);
  return Json{{"source", source}, {"target", target}, {"relationId", mergeId}};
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
      RecordSet set(ctx, library);
      for (const auto& r : set.all()) {
        for (const auto& m : listField(*r.light, "mergedFrom")) {
          if (textField(m, "relationId") == mergeRelationId) {
            mainId = r.id;
            entry = m;
            break;
          }
        }
        if (!mainId.empty()) break;
      }
      if (mainId.empty()) core::fail("找不到这条合并关系");
      absorbedId = textField(entry, "sourceId");
      const RecordRef* ref = set.byId(absorbedId);
      if (!ref || !set.full(absorbedId)) core::fail("找不到被合并的源 page");
      if (!set.full(mainId)) core::fail("找不到这条合并关系");
      absorbed = *set.full(absorbedId);
      main = *set.full(mainId);
    }
    const std::string now = ctx.clock.nowIso();
    const bool fromTrash = hasDeletedAt(absorbed);
    if (fromTrash) {
      ctx.files.ensureDir(pagesDirOf(library));
      absorbed.erase("deletedAt");
      writePageFile(ctx, pagesDirOf(library), absorbed);
      removePageFile(ctx, trashDirOf(library), absorbedId);
    }
    if (main.contains("content") && main["content"].is_object() && main["content"].contains("text"))
      main["content"]["text"] = stripMergedBlock(contentTextOf(main), absorbedId);
    Json remaining = Json::array();
    for (const auto& m : listField(main, "mergedFrom"))
      if (textField(m, "relationId") != mergeRelationId) remaining.push_back(m);
    std::int64_t removedLinks = static_cast<std::int64_t>(listField(main, "mergedFrom").size() - remaining.size());
    main["mergedFrom"] = remaining;
    main["updatedAt"] = now;
    main["version"] = main.value("version", 0) + 1;
    writeRecordWhereItBelongs(ctx, library, main);

    Json into = Json::array();
    for (const auto& m : listField(absorbed, "mergedInto"))
      if (textField(m, "relationId") != mergeRelationId) into.push_back(m);
    removedLinks += static_cast<std::int64_t>(listField(absorbed, "mergedInto").size() - into.size());
    absorbed["mergedInto"] = into;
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
      d.trashOldestAt = earliestTrashDeletedAt(ctx, library);
    }
    bumpManifest(ctx, library, d);
    const std::string mainFolder = hasDeletedAt(main) ? trashDirOf(library) : pagesDirOf(library);
    if (auto r = readPageFile(ctx, pagesDirOf(library), absorbedId)) absorbed = migratePageFileIfNeeded(*r, now);
    if (auto r = readPageFile(ctx, mainFolder, textField(main, "id"))) main = migratePageFileIfNeeded(*r, now);
  }
  emitPagesChanged(ctx, "updated", absorbedId);
  return Json{{"source", absorbed}, {"main", main}};
}

}  // namespace tessaron::store

// Library-store commands. Naming: "store.<operation>", flat, where <operation> is the
// defined function name (store.createPage, store.persistRelations, store.runLint). The
// operations of the groups API use verb + "Group(s)" forms (store.listGroups,
// store.getGroupById, store.createGroup, store.renameGroup, store.moveGroup,
// store.deleteGroup, store.setPageGroup); store.buildForest reads the stored groups, or
// works on `groups` when given. Arguments are the defined input objects; operations that
// take a library path accept an optional `libraryPath`.
#include "app/store/store_commands.h"

#include "app/core/clock.h"
#include "app/core/command_error.h"
#include "app/core/random.h"
#include "app/store/annotations.h"
#include "app/store/group_files.h"
#include "app/store/groups.h"
#include "app/store/library_files.h"
#include "app/store/lint.h"
#include "app/store/manifest.h"
#include "app/store/merges.h"
#include "app/store/page_files.h"
#include "app/store/page_record.h"
#include "app/store/pages.h"
#include "app/store/relations.h"
#include "app/store/slugs.h"
#include "app/store/trash.h"

namespace tessaron::store {
namespace {

using core::Context;

std::optional<std::string> optText(const Json& args, const char* field) {
  if (!args.is_object() || !args.contains(field) || args[field].is_null()) return std::nullopt;
  if (!args[field].is_string()) throw core::CommandError("BadRequest", std::string("argument must be a string: ") + field, 400);
  return args[field].get<std::string>();
}

std::string libraryArg(Context& ctx, const Json& args) { return libraryOf(ctx, optText(args, "libraryPath")); }

Json orNull(const std::optional<Json>& v) { return v ? *v : Json(nullptr); }

std::optional<std::int64_t> optInt(const Json& args, const char* field) {
  if (!args.contains(field) || args[field].is_null()) return std::nullopt;
  if (!args[field].is_number()) throw core::CommandError("BadRequest", std::string("argument must be a number: ") + field, 400);
  return args[field].get<std::int64_t>();
}

// A page record from {page} or, for scripting, the live record named by {pageId}.
Json pageArg(Context& ctx, const Json& args) {
  if (args.contains("page") && args["page"].is_object()) return args["page"];
  const std::string id = core::requireString(args, "pageId");
  auto page = readPageById(ctx, id);
  if (!page) core::fail("Page not found: " + id);
  return *page;
}

void addManifestCommands(core::CommandTable& t) {
  t.add("store.loadManifest", [](Context& ctx, const Json& a) { return loadManifest(ctx, optText(a, "libraryPath")); });
  t.add("store.rebuildManifest", [](Context& ctx, const Json& a) {
    return rebuildManifest(ctx, optText(a, "libraryId"), optText(a, "libraryPath"));
  });
  t.add("store.writeManifest", [](Context& ctx, const Json& a) {
    writeManifest(ctx, core::requireField(a, "manifest"), optText(a, "libraryPath"));
    return Json(nullptr);
  });
  t.add("store.bumpManifest", [](Context& ctx, const Json& a) {
    ManifestDeltas d;
    d.pageDelta = optInt(a, "pageDelta");
    d.trashDelta = optInt(a, "trashDelta");
    d.groupCountDelta = optInt(a, "groupCountDelta");
    d.relationCountDelta = optInt(a, "relationCountDelta");
    d.trashOldestAt = optText(a, "trashOldestAt");
    return bumpManifest(ctx, optText(a, "libraryPath"), d);
  });
  t.add("store.setUserIdHint", [](Context& ctx, const Json& a) {
    setUserIdHint(ctx, core::requireString(a, "userId"));
    return Json(nullptr);
  });
  t.add("store.getUserIdHint", [](Context& ctx, const Json&) {
    auto v = readUserIdHint(ctx);
    return v ? Json(*v) : Json(nullptr);
  });
}

void addPageCommands(core::CommandTable& t) {
  t.add("store.generateUuid", [](Context& ctx, const Json&) { return Json(ctx.random.uuidV4()); });
  t.add("store.slugFromTitle", [](Context&, const Json& a) { return Json(slugFromTitle(core::requireString(a, "title"))); });
  t.add("store.uniqueSlug", [](Context& ctx, const Json& a) {
    return Json(uniqueSlug(ctx, core::requireString(a, "title"), libraryArg(ctx, a), optText(a, "ignoreId")));
  });
  t.add("store.createPage", [](Context& ctx, const Json& a) { return createPage(ctx, a); });
  t.add("store.readPageById", [](Context& ctx, const Json& a) { return orNull(readPageById(ctx, core::requireString(a, "id"))); });
  t.add("store.readPageBySlug", [](Context& ctx, const Json& a) { return orNull(readPageBySlug(ctx, core::requireString(a, "slug"))); });
  t.add("store.findPageBySlug", [](Context& ctx, const Json& a) { return orNull(findPageBySlug(ctx, core::requireString(a, "slug"))); });
  t.add("store.readTrashPageBySlug",
        [](Context& ctx, const Json& a) { return orNull(readTrashPageBySlug(ctx, core::requireString(a, "slug"))); });
  t.add("store.listAllPages", [](Context& ctx, const Json&) { return listAllPages(ctx); });
  t.add("store.listPages", [](Context& ctx, const Json&) { return listPages(ctx); });
  t.add("store.excludeTemplates", [](Context&, const Json& a) {
    return excludeTemplates(core::requireField(a, "summaries"), optText(a, "templateGroupId"));
  });
  t.add("store.loadGraphPages", [](Context& ctx, const Json&) { return loadGraphPages(ctx); });
  t.add("store.loadAllPageRecords", [](Context& ctx, const Json&) {
    Json out = Json::array();
    for (auto& r : loadAllPageRecords(ctx)) out.push_back(std::move(r));
    return out;
  });
  t.add("store.updatePage", [](Context& ctx, const Json& a) { return updatePage(ctx, a); });
  t.add("store.addAnnotation", [](Context& ctx, const Json& a) { return addAnnotation(ctx, a); });
  t.add("store.removeAnnotation", [](Context& ctx, const Json& a) { return removeAnnotation(ctx, a); });
  t.add("store.migratePageFileIfNeeded",
        [](Context& ctx, const Json& a) { return migratePageFileIfNeeded(core::requireField(a, "page"), ctx.clock.nowIso()); });
  t.add("store.normalizeTypes", [](Context&, const Json& a) {
    return normalizeTypes(a.value("value", Json()), a.value("fallback", Json::array()));
  });
  t.add("store.effectiveTypes", [](Context&, const Json& a) { return effectiveTypes(core::requireField(a, "record")); });
  t.add("store.typeDisplay", [](Context&, const Json& a) {
    return typeDisplay(core::requireString(a, "type"), a.value("primary", false));
  });
}

void addRelationCommands(core::CommandTable& t) {
  t.add("store.splitRelationsByThreshold",
        [](Context&, const Json& a) { return splitRelationsByThreshold(core::requireField(a, "relations")); });
  t.add("store.persistRelations", [](Context& ctx, const Json& a) { return persistRelations(ctx, a); });
  t.add("store.syncManualWikilinkRelations", [](Context& ctx, const Json& a) {
    syncManualWikilinkRelations(ctx, core::requireField(a, "page"));
    return Json(nullptr);
  });
  t.add("store.ensureRelationsForOrphan", [](Context& ctx, const Json& a) {
    auto analyzer = relationAnalyzer();
    return ensureRelationsForOrphan(ctx, core::requireString(a, "pageId"), *analyzer);
  });
  t.add("store.getRelatedForPage", [](Context& ctx, const Json& a) { return getRelatedForPage(ctx, core::requireString(a, "slug")); });
  t.add("store.resolveUnresolvedRelation", [](Context& ctx, const Json& a) {
    return resolveUnresolvedRelation(ctx, core::requireString(a, "sourceId"), core::requireString(a, "targetId"),
                                     core::requireString(a, "unresolvedRelationId"));
  });
  t.add("store.discardUnresolvedRelation", [](Context& ctx, const Json& a) {
    return discardUnresolvedRelation(ctx, core::requireString(a, "sourceId"), core::requireString(a, "unresolvedRelationId"));
  });
  t.add("store.confirmRelation", [](Context& ctx, const Json& a) {
    confirmRelation(ctx, core::requireString(a, "relationId"));
    return Json(nullptr);
  });
  t.add("store.rejectRelation", [](Context& ctx, const Json& a) {
    rejectRelation(ctx, core::requireString(a, "relationId"));
    return Json(nullptr);
  });
  t.add("store.archivePageToTrash", [](Context& ctx, const Json& a) {
    return archivePageToTrash(ctx, libraryOf(ctx), pageArg(ctx, a));
  });
  t.add("store.mergePageInto", [](Context& ctx, const Json& a) {
    Json stages = Json::array();
    Json out = mergePageInto(ctx, core::requireString(a, "sourcePageId"), core::requireString(a, "targetPageId"),
                             optText(a, "reason"), [&](const std::string& s) { stages.push_back(s); });
    out["stages"] = stages;
    return out;
  });
  t.add("store.splitPageFromMerge", [](Context& ctx, const Json& a) {
    return splitPageFromMerge(ctx, core::requireString(a, "relationId"));
  });
  t.add("store.runLint", [](Context& ctx, const Json&) { return runLint(ctx); });
  t.add("store.slugSimilarity", [](Context&, const Json& a) {
    return Json(slugSimilarity(core::requireString(a, "a"), core::requireString(a, "b")));
  });
}

void addGroupCommands(core::CommandTable& t) {
  t.add("store.readGroups", [](Context& ctx, const Json& a) { return readGroups(ctx, libraryArg(ctx, a)); });
  t.add("store.writeGroups", [](Context& ctx, const Json& a) {
    writeGroups(ctx, libraryArg(ctx, a), core::requireField(a, "groups"));
    return Json(nullptr);
  });
  t.add("store.listGroups", [](Context& ctx, const Json& a) { return groupsList(ctx, libraryArg(ctx, a)); });
  t.add("store.getGroupById", [](Context& ctx, const Json& a) {
    return orNull(groupsGetById(ctx, libraryArg(ctx, a), core::requireString(a, "id")));
  });
  t.add("store.createGroup", [](Context& ctx, const Json& a) {
    return createGroup(ctx, libraryArg(ctx, a), core::requireString(a, "name"), optText(a, "parentId"));
  });
  t.add("store.renameGroup", [](Context& ctx, const Json& a) {
    return renameGroup(ctx, libraryArg(ctx, a), core::requireString(a, "id"), core::requireString(a, "name"));
  });
  t.add("store.moveGroup", [](Context& ctx, const Json& a) {
    const Json parent = a.contains("parentId") ? a["parentId"] : Json::object();  // object = "not given"
    return moveGroup(ctx, libraryArg(ctx, a), core::requireString(a, "id"), parent, a.value("order", Json()));
  });
  t.add("store.deleteGroup", [](Context& ctx, const Json& a) {
    deleteGroup(ctx, libraryArg(ctx, a), core::requireString(a, "id"), a.value("deletePages", false), a.value("recursive", false));
    return Json(nullptr);
  });
  t.add("store.setPageGroup", [](Context& ctx, const Json& a) {
    setPageGroup(ctx, libraryArg(ctx, a), core::requireString(a, "pageId"), optText(a, "groupId"));
    return Json(nullptr);
  });
  t.add("store.buildForest", [](Context& ctx, const Json& a) {
    if (a.contains("groups")) return buildForest(a["groups"]);
    return groupsBuildForest(ctx, libraryArg(ctx, a));
  });
  t.add("store.attachPagesToForest", [](Context&, const Json& a) {
    return attachPagesToForest(core::requireField(a, "forest"), core::requireField(a, "pages"));
  });
  t.add("store.collectDescendantGroupIds", [](Context&, const Json& a) {
    return Json(collectDescendantGroupIds(core::requireField(a, "groups"), core::requireString(a, "id")));
  });
  t.add("store.planGroupDelete", [](Context&, const Json& a) { return planGroupDelete(a); });
  t.add("store.wouldCreateCycle", [](Context&, const Json& a) {
    return Json(wouldCreateCycle(core::requireField(a, "groups"), core::requireString(a, "id"), optText(a, "parentId")));
  });
  t.add("store.groupDepth",
        [](Context&, const Json& a) { return Json(groupDepth(core::requireField(a, "groups"), optText(a, "id"))); });
}

void addTrashCommands(core::CommandTable& t) {
  t.add("store.softDeletePage", [](Context& ctx, const Json& a) {
    softDeletePage(ctx, pageArg(ctx, a));
    return Json(nullptr);
  });
  t.add("store.restorePage", [](Context& ctx, const Json& a) {
    Json page;
    if (a.contains("page") && a["page"].is_object()) {
      page = a["page"];
    } else {
      const std::string id = core::requireString(a, "pageId");
      auto raw = readPageFile(ctx, trashDirOf(libraryOf(ctx)), id);
      if (!raw) core::fail("找不到 trash 文件");
      page = *raw;
    }
    std::optional<Json> llm;
    if (a.contains("llmResponse") && a["llmResponse"].is_object()) llm = a["llmResponse"];
    return restorePage(ctx, page, llm);
  });
  t.add("store.purgePage", [](Context& ctx, const Json& a) {
    purgePage(ctx, core::requireString(a, "id"));
    return Json(nullptr);
  });
  t.add("store.emptyTrash", [](Context& ctx, const Json&) {
    emptyTrash(ctx);
    return Json(nullptr);
  });
  t.add("store.listTrash", [](Context& ctx, const Json&) { return listTrash(ctx); });
  t.add("store.cleanupExpiredTrash", [](Context& ctx, const Json& a) {
    return Json(cleanupExpiredTrash(ctx, static_cast<int>(optInt(a, "days").value_or(kTrashRetentionDays))));
  });
  t.add("store.readTombstones", [](Context& ctx, const Json& a) { return readTombstones(ctx, libraryArg(ctx, a)); });
  t.add("store.writeTombstones", [](Context& ctx, const Json& a) {
    writeTombstones(ctx, libraryArg(ctx, a), core::requireField(a, "tombstones"));
    return Json(nullptr);
  });
  t.add("store.addTombstones", [](Context& ctx, const Json& a) {
    return Json(addTombstones(ctx, libraryArg(ctx, a), core::requireField(a, "tombstones")));
  });
}

}  // namespace

void registerStoreCommands(core::CommandTable& table) {
  addManifestCommands(table);
  addPageCommands(table);
  addRelationCommands(table);
  addGroupCommands(table);
  addTrashCommands(table);
}

}  // namespace tessaron::store

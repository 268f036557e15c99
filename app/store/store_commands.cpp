// Library-store commands. Naming: "store.<operation>", flat, where <operation> is the
// defined function name (store.createPage, store.persistRelations, store.runLint). The
// operations of the groups API use verb + "Group(s)" forms (store.listGroups,
// store.getGroupById, store.createGroup, store.renameGroup, store.moveGroup,
// store.deleteGroup, store.setPageGroup); store.buildForest reads the stored groups, or
// works on `groups` when given. Arguments are the defined input objects; operations that
// take a library path accept an optional `libraryPath`.
#include "app/store/store_commands.h"

#include <algorithm>

#include "app/core/clock.h"
#include "app/core/command_error.h"
#include "app/core/random.h"
#include "app/store/annotations.h"
#include "app/store/group_files.h"
#include "app/store/group_rules.h"
#include "app/store/groups.h"
#include "app/store/library_files.h"
#include "app/store/lint.h"
#include "app/store/manifest.h"
#include "app/store/merges.h"
#include "app/store/page_files.h"
#include "app/store/page_record.h"
#include "app/store/page_queries.h"
#include "app/store/page_view.h"
#include "app/store/page_tree.h"
#include "app/store/pages.h"
#include "app/store/relations.h"
#include "app/store/slugs.h"
#include "app/store/store_types.h"
#include "app/store/trash.h"

namespace tessaron::store {
namespace {

using namespace core;
using core::string;

// A library folder named by the caller: only the active library or one the user picked.
Shape libraryPath() { return path(PathAccess::Write); }

// Absent, null, or args not being an object all give nullopt. A present non-string value throws
// BadRequest with status 400 instead of being ignored. An empty string is returned as given.
std::optional<std::string> optText(const Json& args, const char* field) {
  if (!args.is_object() || !args.contains(field) || args[field].is_null()) return std::nullopt;
  if (!args[field].is_string()) throw core::CommandError("BadRequest", std::string("argument must be a string: ") + field, 400);
  return args[field].get<std::string>();
}

// An absent or null libraryPath reaches libraryOf as nullopt, so libraryOf alone decides which
// library is used.
std::string libraryArg(Context& ctx, const Json& args) { return libraryOf(ctx, optText(args, "libraryPath")); }

// Lets the "or null" commands turn an empty optional result into a JSON null reply.
Json orNull(const std::optional<Json>& v) { return v ? *v : Json(nullptr); }

// Absent or null gives nullopt; any non-number, including a numeric string such as "5", throws
// BadRequest with status 400.
std::optional<std::int64_t> optInt(const Json& args, const char* field) {
  if (!args.contains(field) || args[field].is_null()) return std::nullopt;
  if (!args[field].is_number()) throw core::CommandError("BadRequest", std::string("argument must be a number: ") + field, 400);
  return args[field].get<std::int64_t>();
}

// A page record from {page} or, for scripting, the live record named by {pageId}.
Json pageArg(Context& ctx, const Json& args) {
  // An inline page object wins even when pageId is also given; a page value that is not an object
  // falls through to pageId.
  if (args.contains("page") && args["page"].is_object()) return args["page"];
  const std::string id = core::requireString(args, "pageId");
  auto page = readPageById(ctx, id);
  // Only live pages are looked up here, so an id that exists only in the recycle bin fails with
  // this message.
  if (!page) core::fail("Page not found: " + id);
  return *page;
}

// Each add takes a descriptor of command name, description, argument shape and result shape, plus
// a handler that receives the context and the raw argument object.
void addManifestCommands(core::CommandTable& t) {
  // The manifest functions get the raw optional libraryPath rather than the resolved path that
  // libraryArg gives.
  t.add({"store.loadManifest", "The library's manifest; rebuilt when missing, unreadable or of another schema", object({opt("libraryPath", libraryPath())}), named("LibraryManifest")}, [](Context& ctx, const Json& a) { return loadManifest(ctx, optText(a, "libraryPath")); });
  t.add({"store.rebuildManifest", "Recounts the library and writes a new manifest", object({opt("libraryId", string()), opt("libraryPath", libraryPath())}), named("LibraryManifest")}, [](Context& ctx, const Json& a) {
    return rebuildManifest(ctx, optText(a, "libraryId"), optText(a, "libraryPath"));
  });
  t.add({"store.writeManifest", "Writes the manifest file", object({req("manifest", named("LibraryManifest")), opt("libraryPath", libraryPath())}), null()}, [](Context& ctx, const Json& a) {
    writeManifest(ctx, core::requireField(a, "manifest"), optText(a, "libraryPath"));
    return Json(nullptr);
  });
  t.add({"store.bumpManifest", "Applies counter deltas to the manifest (never below 0)", object({opt("libraryPath", libraryPath()), opt("pageDelta", integer()), opt("trashDelta", integer()), opt("groupCountDelta", integer()), opt("relationCountDelta", integer()), opt("trashOldestAt", string())}), named("LibraryManifest")}, [](Context& ctx, const Json& a) {
    // Each counter that is not given stays nullopt, so bumpManifest only sees the deltas the
    // caller actually sent.
    ManifestDeltas d;
    d.pageDelta = optInt(a, "pageDelta");
    d.trashDelta = optInt(a, "trashDelta");
    d.groupCountDelta = optInt(a, "groupCountDelta");
    d.relationCountDelta = optInt(a, "relationCountDelta");
    d.trashOldestAt = optText(a, "trashOldestAt");
    return bumpManifest(ctx, optText(a, "libraryPath"), d);
  });
  t.add({"store.setUserIdHint", "Remembers the signed-in user's id for manifests", object({req("userId", string())}), null()}, [](Context& ctx, const Json& a) {
    setUserIdHint(ctx, core::requireString(a, "userId"));
    return Json(nullptr);
  });
  // The hint is read back as stored; an empty optional becomes null.
  t.add({"store.getUserIdHint", "The remembered user id, or null", object({}), nullable(string())}, [](Context& ctx, const Json&) {
    auto v = readUserIdHint(ctx);
    return v ? Json(*v) : Json(nullptr);
  });
}

// Page commands: creating, reading, listing and saving page records, plus the text and type
// helpers. Some of these need no context at all.
void addPageCommands(core::CommandTable& t) {
  // Each call draws a fresh id from the context's random source; nothing is stored.
  t.add({"store.generateUuid", "A new random version 4 UUID", object({}), string()}, [](Context& ctx, const Json&) { return Json(ctx.random.uuidV4()); });
  // Pure text work on the title, with no library access; it gives the same base that uniqueSlug
  // starts from.
  t.add({"store.slugFromTitle", "The slug a title gives", object({req("title", string())}), string()}, [](Context&, const Json& a) { return Json(slugFromTitle(core::requireString(a, "title"))); });
  t.add({"store.uniqueSlug", "A slug for the title not taken by another live page", object({req("title", string()), opt("ignoreId", string()), opt("libraryPath", libraryPath())}), string()}, [](Context& ctx, const Json& a) {
    // Passing the page's own id as ignoreId lets a renamed page keep a slug that only it holds.
    return Json(uniqueSlug(ctx, core::requireString(a, "title"), libraryArg(ctx, a), optText(a, "ignoreId")));
  });
  // The created record is run through migratePageFileIfNeeded with the current time, so the reply
  // has the same filled-in shape a later read returns.
  t.add({"store.createPage", "Creates a live page from material and a compile reply", object({req("id", string()), opt("title", string()), opt("html", string()), opt("delta", named("Delta")), opt("llmResponse", any()), opt("groupId", string())}), named("PageRecord")}, [](Context& ctx, const Json& a) {
    // The file leaves out empty optional lists; callers get the record as every read gives it.
    return migratePageFileIfNeeded(createPage(ctx, a), ctx.clock.nowIso());
  });
  t.add({"store.readPageById", "A live page by id, or null", object({req("id", string())}), nullable(named("PageRecord"))}, [](Context& ctx, const Json& a) { return orNull(readPageById(ctx, core::requireString(a, "id"))); });
  // Returns the full live record; findPageBySlug below returns only the listed summary.
  t.add({"store.readPageBySlug", "A live page by slug, or null", object({req("slug", string())}), nullable(named("PageRecord"))}, [](Context& ctx, const Json& a) { return orNull(readPageBySlug(ctx, core::requireString(a, "slug"))); });
  t.add({"store.findPageBySlug", "The listed summary with that slug, or null", object({req("slug", string())}), nullable(named("PageSummary"))}, [](Context& ctx, const Json& a) { return orNull(findPageBySlug(ctx, core::requireString(a, "slug"))); });
  // Looks only in the recycle bin, so a slug held by a live page alone gives null here.
  t.add({"store.readTrashPageBySlug", "A page in the recycle bin by slug, or null", object({req("slug", string())}), nullable(named("PageRecord"))},
        [](Context& ctx, const Json& a) { return orNull(readTrashPageBySlug(ctx, core::requireString(a, "slug"))); });
  t.add({"store.listAllPages", "Summaries of all live pages, newest first", object({}), array(named("PageSummary"))}, [](Context& ctx, const Json&) { return listAllPages(ctx); });
  // Same as listAllPages except that pages of the template group are left out.
  t.add({"store.listPages", "Summaries of live pages outside the template group, newest first", object({}), array(named("PageSummary"))}, [](Context& ctx, const Json&) { return listPages(ctx); });
  t.add({"store.excludeTemplates", "Summaries without the template group's pages", object({req("summaries", array(named("PageSummary"))), opt("templateGroupId", string())}), array(named("PageSummary"))}, [](Context&, const Json& a) {
    // Works only on the summaries passed in; without templateGroupId, excludeTemplates decides
    // what counts as the template group.
    return excludeTemplates(core::requireField(a, "summaries"), optText(a, "templateGroupId"));
  });
  t.add({"store.loadGraphPages", "Pages with their relations for the graph, by id", object({}), array(named("GraphPage"))}, [](Context& ctx, const Json&) { return loadGraphPages(ctx); });
  t.add({"store.loadAllPageRecords", "Every record of pages/ then trash/, normalised", object({}), array(named("PageRecord"))}, [](Context& ctx, const Json&) {
    Json out = Json::array();
    // Each record is moved into the JSON array in the order loadAllPageRecords gives: pages/
    // first, then trash/.
    for (auto& r : loadAllPageRecords(ctx)) out.push_back(std::move(r));
    return out;
  });
  // The whole argument object goes to updatePage, which does the field checks and the
  // expectedVersion comparison itself.
  t.add({"store.updatePage", "Saves a page's title, body and metadata; with expectedVersion, refuses (VersionConflict) when the page was saved meanwhile", object({req("id", string()), opt("title", string()), opt("delta", named("Delta")), opt("tags", array(string())), opt("llmResponse", any()), opt("expectedVersion", integer())}), named("PageRecord")}, [](Context& ctx, const Json& a) { return updatePage(ctx, a); });
  // The whole argument object is passed on; addAnnotation keeps each text and source pair at most
  // once.
  t.add({"store.addAnnotation", "Adds an annotation to a page (once per text and source)", object({req("pageId", string()), req("kind", oneOf({"outdated", "conflict", "note"})), req("text", string()), opt("sourcePageId", string()), opt("sourcePageSlug", string()), opt("sourcePageTitle", string())}), named("PageRecord")}, [](Context& ctx, const Json& a) { return addAnnotation(ctx, a); });
  t.add({"store.removeAnnotation", "Removes an annotation from a page", object({req("pageId", string()), req("annotationId", string())}), named("PageRecord")}, [](Context& ctx, const Json& a) { return removeAnnotation(ctx, a); });
  t.add({"store.migratePageFileIfNeeded", "A parsed page object with defaults filled (no file access)", object({req("page", any())}), named("PageRecord")},
        [](Context& ctx, const Json& a) { return migratePageFileIfNeeded(core::requireField(a, "page"), ctx.clock.nowIso()); });
  t.add({"store.normalizeTypes", "The known page types of a value, or the fallback", object({opt("value", any()), opt("fallback", any())}), any()}, [](Context&, const Json& a) {
    // A missing value becomes a null Json and a missing fallback an empty array before
    // normalizeTypes sees them.
    return normalizeTypes(a.value("value", Json()), a.value("fallback", Json::array()));
  });
  t.add({"store.effectiveTypes", "A record's page types, or [\"note\"] when it has none", object({req("record", any())}), array(any())}, [](Context&, const Json& a) { return effectiveTypes(core::requireField(a, "record")); });
  t.add({"store.typeDisplay", "Label and badge style of a page type", object({req("type", string()), opt("primary", boolean())}), object({req("type", string()), req("label", string()), req("colour", string()), req("variant", oneOf({"primary", "secondary"}))})}, [](Context&, const Json& a) {
    // Without primary the badge is worked out as not primary.
    return typeDisplay(core::requireString(a, "type"), a.value("primary", false));
  });
}

// Absent or null gives the fallback, and a negative limit is clamped to 0: limit -5 gives 0 pages,
// and no limit gives 12 for listRecentPages.
std::size_t limitArg(const Json& args, std::size_t fallback) {
  const auto v = optInt(args, "limit");
  if (!v) return fallback;
  return *v < 0 ? 0 : static_cast<std::size_t>(*v);
}

// Result shape of filterPagesByText; listRecentPages spells out the same three fields and adds
// livePages.
Shape pageListPart() {
  return object({req("total", integer()), req("matched", integer()), req("pages", array(named("PageSummary")))});
}

void addPageQueryCommands(core::CommandTable& t) {
  t.add({"store.listRecentPages", "The newest listed pages, of one page type or all: {total, matched, pages (the first `limit`, default 12), livePages (templates included)}", object({opt("pageType", string()), opt("limit", integer())}), object({req("total", integer()), req("matched", integer()), req("pages", array(named("PageSummary"))), req("livePages", integer())})}, [](Context& ctx, const Json& a) {
    // pageType is left as nullopt when not given, so every page type counts toward matched.
    return listRecentPages(ctx, optText(a, "pageType"), limitArg(a, 12));
  });
  t.add({"store.filterPagesByText", "Listed pages whose title or slug (or, with matchTags, a tag) contains the query", object({opt("query", string()), opt("excludeId", string()), opt("matchTags", boolean()), opt("limit", integer())}), pageListPart()}, [](Context& ctx, const Json& a) {
    PageTextFilter filter;
    // A missing or null query becomes the empty string before filterPagesByText sees it.
    filter.query = optText(a, "query").value_or("");
    filter.excludeId = optText(a, "excludeId");
    // optionalBool reads matchTags; when it is not given, tags are not searched.
    filter.matchTags = core::optionalBool(a, "matchTags");
    // Text filtering defaults to 50 results, recent pages to 12 and link candidates to 8.
    filter.limit = limitArg(a, 50);
    return filterPagesByText(ctx, filter);
  });
  t.add({"store.rankLibraryPagesForLink", "The [[ picker's candidates among the library's pages (default 8)", object({opt("query", string()), opt("excludeId", string()), opt("limit", integer())}), array(named("PageSummary"))}, [](Context& ctx, const Json& a) {
    // The empty query used when none is given is passed on, so rankLibraryPagesForLink decides
    // what an empty query ranks.
    return rankLibraryPagesForLink(ctx, optText(a, "query").value_or(""), optText(a, "excludeId"), limitArg(a, 8));
  });
  t.add({"store.resolveWikilinkTarget", "Which page a page link opens (slug null: none; name: what to call a new one)", object({req("target", string()), opt("text", string()), opt("currentPageId", string())}), object({req("slug", nullable(string())), req("name", string())})}, [](Context& ctx, const Json& a) {
    // The link's display text defaults to ""; currentPageId stays optional.
    return resolveWikilinkTarget(ctx, core::requireString(a, "target"), optText(a, "text").value_or(""), optText(a, "currentPageId"));
  });
  t.add({"store.pageTypeCatalogue", "The known page types in order, with labels and badge colours", object({}), array(object({req("type", string()), req("label", string()), req("colour", string())}))}, [](Context&, const Json&) {
    return pageTypeCatalogue();
  });
  t.add({"store.readPageView", "A page for the page view: record without body, the body as reader HTML, types and group", object({req("slug", string())}), named("PageView")}, [](Context& ctx, const Json& a) {
    // The page is looked up by slug, not by id, unlike readPageById.
    return readPageView(ctx, core::requireString(a, "slug"));
  });
  t.add({"store.createPageForLink", "Creates the missing page a link names and relates the linking page to it", object({req("fromPageId", string()), req("name", string()), opt("linkTarget", string())}), named("PageRecord")}, [](Context& ctx, const Json& a) {
    // Like createPage, the new record is normalised with the current time before it is returned.
    return migratePageFileIfNeeded(createPageForLink(ctx, core::requireString(a, "fromPageId"), core::requireString(a, "name"), optText(a, "linkTarget")),
                                   ctx.clock.nowIso());
  });
}

// Relation, merge and lint commands. The recycle-bin archive step sits here because merges use it.
void addRelationCommands(core::CommandTable& t) {
  t.add({"store.splitRelationsByThreshold", "Relation proposals split into automatic and pending by confidence", object({req("relations", array(any()))}), object({req("auto", array(any())), req("pending", array(any()))})},
        [](Context&, const Json& a) { return splitRelationsByThreshold(core::requireField(a, "relations")); });
  // The whole argument object goes to persistRelations; its reply lists the ids of the pages it
  // changed.
  t.add({"store.persistRelations", "Stores proposed relations of a page with their inverse twins", object({req("sourceId", string()), opt("sourceTitle", string()), opt("sourceSlug", string()), req("relations", array(any())), opt("relationsSource", string())}), object({req("affectedIds", array(string())), req("unresolved", any())})}, [](Context& ctx, const Json& a) { return persistRelations(ctx, a); });
  t.add({"store.syncManualWikilinkRelations", "Brings a page's manual wikilink relations in line with its body", object({req("page", any())}), null()}, [](Context& ctx, const Json& a) {
    syncManualWikilinkRelations(ctx, core::requireField(a, "page"));
    return Json(nullptr);
  });
  t.add({"store.ensureRelationsForOrphan", "Asks for relations of a page that has none (at most every 5 minutes)", object({req("pageId", string())}), object({req("ran", boolean()), req("added", integer())})}, [](Context& ctx, const Json& a) {
    // A new analyzer is obtained for each call and stays alive until ensureRelationsForOrphan
    // returns.
    auto analyzer = relationAnalyzer(ctx);
    return ensureRelationsForOrphan(ctx, core::requireString(a, "pageId"), *analyzer);
  });
  t.add({"store.getRelatedForPage", "Relations, merges and unresolved proposals of a page", object({req("slug", string())}), named("RelatedForPage")}, [](Context& ctx, const Json& a) { return getRelatedForPage(ctx, core::requireString(a, "slug")); });
  t.add({"store.resolveUnresolvedRelation", "Turns an unresolved proposal into a relation to a chosen page", object({req("sourceId", string()), req("targetId", string()), req("unresolvedRelationId", string())}), object({req("affectedIds", array(string()))})}, [](Context& ctx, const Json& a) {
    return resolveUnresolvedRelation(ctx, core::requireString(a, "sourceId"), core::requireString(a, "targetId"),
                                     core::requireString(a, "unresolvedRelationId"));
  });
  t.add({"store.discardUnresolvedRelation", "Drops an unresolved proposal", object({req("sourceId", string()), req("unresolvedRelationId", string())}), object({req("affectedIds", array(string()))})}, [](Context& ctx, const Json& a) {
    return discardUnresolvedRelation(ctx, core::requireString(a, "sourceId"), core::requireString(a, "unresolvedRelationId"));
  });
  t.add({"store.confirmRelation", "Confirms a pending relation", object({req("relationId", string())}), null()}, [](Context& ctx, const Json& a) {
    confirmRelation(ctx, core::requireString(a, "relationId"));
    return Json(nullptr);
  });
  t.add({"store.rejectRelation", "Rejects a pending relation", object({req("relationId", string())}), null()}, [](Context& ctx, const Json& a) {
    rejectRelation(ctx, core::requireString(a, "relationId"));
    return Json(nullptr);
  });
  t.add({"store.archivePageToTrash", "Moves a record to the recycle bin without counters or events", object({opt("page", any()), opt("pageId", string())}), any()}, [](Context& ctx, const Json& a) {
    // No libraryPath argument exists here; the record always goes to libraryOf(ctx) with no path
    // given.
    return archivePageToTrash(ctx, libraryOf(ctx), pageArg(ctx, a));
  });
  t.add({"store.mergePageInto", "Merges one page into another; the source goes to the recycle bin", object({req("sourcePageId", string()), req("targetPageId", string()), opt("reason", string())}), object({req("source", any()), req("target", any()), req("relationId", string()), req("stages", array(string()))})}, [](Context& ctx, const Json& a) {
    // Stage names are appended in the order mergePageInto reports them through the callback.
    Json stages = Json::array();
    Json out = mergePageInto(ctx, core::requireString(a, "sourcePageId"), core::requireString(a, "targetPageId"),
                             optText(a, "reason"), [&](const std::string& s) { stages.push_back(s); });
    // Set after the merge returns, so it replaces any "stages" key mergePageInto might have put in
    // its reply.
    out["stages"] = stages;
    return out;
  });
  t.add({"store.splitPageFromMerge", "Undoes a merge: the absorbed page comes back", object({req("relationId", string())}), object({req("source", any()), req("main", any())})}, [](Context& ctx, const Json& a) {
    return splitPageFromMerge(ctx, core::requireString(a, "relationId"));
  });
  t.add({"store.runLint", "The structural health check of the library", object({}), named("LintReport")}, [](Context& ctx, const Json&) { return runLint(ctx); });
  // Pure comparison of the two strings, with no library access.
  t.add({"store.slugSimilarity", "Similarity of two slugs from 0 to 1", object({req("a", string()), req("b", string())}), number()}, [](Context&, const Json& a) {
    return Json(slugSimilarity(core::requireString(a, "a"), core::requireString(a, "b")));
  });
}

// Group commands. Those that take groups as an argument work on that list only; the others read or
// write the library's stored groups.
void addGroupCommands(core::CommandTable& t) {
  // readGroups returns the stored list as it is; listGroups below goes through groupsList.
  t.add({"store.readGroups", "The stored group list", object({opt("libraryPath", libraryPath())}), array(named("GroupRecord"))}, [](Context& ctx, const Json& a) { return readGroups(ctx, libraryArg(ctx, a)); });
  t.add({"store.writeGroups", "Writes the group list", object({req("groups", array(any())), opt("libraryPath", libraryPath())}), null()}, [](Context& ctx, const Json& a) {
    writeGroups(ctx, libraryArg(ctx, a), core::requireField(a, "groups"));
    return Json(nullptr);
  });
  t.add({"store.listGroups", "The groups of the library", object({opt("libraryPath", libraryPath())}), array(named("GroupRecord"))}, [](Context& ctx, const Json& a) { return groupsList(ctx, libraryArg(ctx, a)); });
  t.add({"store.getGroupById", "A group by id, or null", object({req("id", string()), opt("libraryPath", libraryPath())}), nullable(named("GroupRecord"))}, [](Context& ctx, const Json& a) {
    return orNull(groupsGetById(ctx, libraryArg(ctx, a), core::requireString(a, "id")));
  });
  t.add({"store.createGroup", "Creates a group", object({req("name", string()), opt("parentId", string()), opt("libraryPath", libraryPath())}), named("GroupRecord")}, [](Context& ctx, const Json& a) {
    return createGroup(ctx, libraryArg(ctx, a), core::requireString(a, "name"), optText(a, "parentId"));
  });
  t.add({"store.renameGroup", "Renames a group", object({req("id", string()), req("name", string()), opt("libraryPath", libraryPath())}), named("GroupRecord")}, [](Context& ctx, const Json& a) {
    return renameGroup(ctx, libraryArg(ctx, a), core::requireString(a, "id"), core::requireString(a, "name"));
  });
  t.add({"store.moveGroup", "Moves a group under another parent (null: to the top) and/or to another place", object({req("id", string()), opt("parentId", nullable(string())), opt("order", number()), opt("libraryPath", libraryPath())}), named("GroupRecord")}, [](Context& ctx, const Json& a) {
    // Three cases reach moveGroup: an empty object means "keep the parent", null means "move to
    // the top", and a string names the new parent.
    const Json parent = a.contains("parentId") ? a["parentId"] : Json::object();  // object = "not given"
    // A missing order becomes a null Json, which moveGroup receives unchanged.
    return moveGroup(ctx, libraryArg(ctx, a), core::requireString(a, "id"), parent, a.value("order", Json()));
  });
  t.add({"store.deleteGroup", "Deletes a group, moving or deleting its pages and sub-groups", object({req("id", string()), opt("deletePages", boolean()), opt("recursive", boolean()), opt("libraryPath", libraryPath())}), null()}, [](Context& ctx, const Json& a) {
    // Both flags default to false when absent.
    deleteGroup(ctx, libraryArg(ctx, a), core::requireString(a, "id"), a.value("deletePages", false), a.value("recursive", false));
    return Json(nullptr);
  });
  t.add({"store.setPageGroup", "Puts a page into a group (none: ungrouped)", object({req("pageId", string()), opt("groupId", string()), opt("libraryPath", libraryPath())}), null()}, [](Context& ctx, const Json& a) {
    setPageGroup(ctx, libraryArg(ctx, a), core::requireString(a, "pageId"), optText(a, "groupId"));
    return Json(nullptr);
  });
  t.add({"store.loadPageTree", "The group tree with each group's pages, and the ungrouped pages, as the sidebar shows them", object({}), named("PageTree")},
        [](Context& ctx, const Json&) { return loadPageTree(ctx); });
  t.add({"store.checkGroupName", "The trimmed group name, or the message that refuses it (blank, too long)", object({req("name", string())}),
         object({req("name", string()), req("error", nullable(string()))})},
        [](Context&, const Json& a) {
          const GroupNameCheck c = checkGroupName(core::requireString(a, "name"));
          // An accepted name gives error null; a refused one still returns the trimmed name beside
          // the message.
          return Json{{"name", c.name}, {"error", c.error ? Json(*c.error) : Json(nullptr)}};
        });
  t.add({"store.checkGroupMove", "Whether a group may move under another (null: to the top); the refusal's message when not",
         object({req("id", string()), req("parentId", nullable(string())), opt("libraryPath", libraryPath())}),
         object({req("allowed", boolean()), req("message", nullable(string()))})},
        [](Context& ctx, const Json& a) {
          const std::string id = core::requireString(a, "id");
          // The stored groups are read once, and both the existence check and groupMoveRefusal use
          // that same list.
          const Json groups = groupsList(ctx, libraryArg(ctx, a));
          // Matches on each group's "id" field; a group without one never matches.
          const bool known = std::any_of(groups.begin(), groups.end(), [&](const Json& g) { return g.value("id", Json()) == id; });
          std::optional<std::string> refusal = known ? groupMoveRefusal(groups, id, optText(a, "parentId"))
                                                     : std::optional<std::string>("Group not found: " + id);
          // allowed is true exactly when no refusal message was produced.
          return Json{{"allowed", !refusal}, {"message", refusal ? Json(*refusal) : Json(nullptr)}};
        });
  t.add({"store.buildForest", "The group tree of the library, or of the given groups", object({opt("groups", array(any())), opt("libraryPath", libraryPath())}), array(named("GroupNode"))}, [](Context& ctx, const Json& a) {
    // A given groups value, even an empty array, is used instead of the stored groups.
    if (a.contains("groups")) return buildForest(a["groups"]);
    return groupsBuildForest(ctx, libraryArg(ctx, a));
  });
  t.add({"store.attachPagesToForest", "The group tree with each node's pages and counts", object({req("forest", array(any())), req("pages", array(any()))}), array(named("GroupNode"))}, [](Context&, const Json& a) {
    return attachPagesToForest(core::requireField(a, "forest"), core::requireField(a, "pages"));
  });
  t.add({"store.collectDescendantGroupIds", "Ids of every group below one", object({req("groups", array(any())), req("id", string())}), array(string())}, [](Context&, const Json& a) {
    return Json(collectDescendantGroupIds(core::requireField(a, "groups"), core::requireString(a, "id")));
  });
  // The whole argument object goes to planGroupDelete, which only plans and changes nothing.
  t.add({"store.planGroupDelete", "What deleting a group would change", object({req("groups", array(any())), req("targetId", string()), opt("deletePages", boolean()), opt("recursive", boolean()), opt("pages", array(any()))}), object({req("removeGroupIds", array(string())), req("reparentedGroupIds", array(string())), req("trashPageIds", array(string())), req("ungroupPageIds", array(string()))})}, [](Context&, const Json& a) { return planGroupDelete(a); });
  t.add({"store.wouldCreateCycle", "Whether moving a group under a parent would make a loop", object({req("groups", array(any())), req("id", string()), opt("parentId", string())}), boolean()}, [](Context&, const Json& a) {
    // A missing parentId stands for moving the group to the top.
    return Json(wouldCreateCycle(core::requireField(a, "groups"), core::requireString(a, "id"), optText(a, "parentId")));
  });
  t.add({"store.groupDepth", "Depth of a group (0 at the top, -1 for none)", object({req("groups", array(any())), opt("id", string())}), integer()},
        [](Context&, const Json& a) { return Json(groupDepth(core::requireField(a, "groups"), optText(a, "id"))); });
}

// Recycle-bin and tombstone commands.
void addTrashCommands(core::CommandTable& t) {
  t.add({"store.softDeletePage", "Moves a page to the recycle bin", object({opt("page", any()), opt("pageId", string())}), null()}, [](Context& ctx, const Json& a) {
    // pageArg supplies the record, so a pageId must name a live page.
    softDeletePage(ctx, pageArg(ctx, a));
    return Json(nullptr);
  });
  t.add({"store.restorePage", "Brings a page back from the recycle bin", object({opt("page", any()), opt("pageId", string()), opt("llmResponse", any())}), named("PageRecord")}, [](Context& ctx, const Json& a) {
    Json page;
    // Unlike pageArg, a pageId is looked up in the trash folder of the library libraryOf gives,
    // not among live pages.
    if (a.contains("page") && a["page"].is_object()) {
      page = a["page"];
    } else {
      const std::string id = core::requireString(a, "pageId");
      auto raw = readPageFile(ctx, trashDirOf(libraryOf(ctx)), id);
      // Fails when no trash file exists for that id.
      if (!raw) core::fail("找不到 trash 文件");
      page = *raw;
    }
    std::optional<Json> llm;
    // An llmResponse that is not an object is ignored, the same as leaving it out.
    if (a.contains("llmResponse") && a["llmResponse"].is_object()) llm = a["llmResponse"];
    return restorePage(ctx, page, llm);
  });
  t.add({"store.purgePage", "Erases a page from the recycle bin", object({req("id", string())}), null()}, [](Context& ctx, const Json& a) {
    purgePage(ctx, core::requireString(a, "id"));
    return Json(nullptr);
  });
  t.add({"store.emptyTrash", "Erases every page in the recycle bin", object({}), null()}, [](Context& ctx, const Json&) {
    emptyTrash(ctx);
    return Json(nullptr);
  });
  t.add({"store.listTrash", "Pages in the recycle bin, most recently deleted first", object({}), array(named("TrashItem"))}, [](Context& ctx, const Json&) { return listTrash(ctx); });
  t.add({"store.cleanupExpiredTrash", "Erases pages deleted more than `days` (30) days ago; returns how many", object({opt("days", integer())}), integer()}, [](Context& ctx, const Json& a) {
    // When days is absent, kTrashRetentionDays is used; the number is narrowed to int before the
    // call.
    return Json(cleanupExpiredTrash(ctx, static_cast<int>(optInt(a, "days").value_or(kTrashRetentionDays))));
  });
  t.add({"store.readTombstones", "The deletion records of the library", object({opt("libraryPath", libraryPath())}), array(named("Tombstone"))}, [](Context& ctx, const Json& a) { return readTombstones(ctx, libraryArg(ctx, a)); });
  t.add({"store.writeTombstones", "Writes the deletion records", object({req("tombstones", array(named("Tombstone"))), opt("libraryPath", libraryPath())}), null()}, [](Context& ctx, const Json& a) {
    writeTombstones(ctx, libraryArg(ctx, a), core::requireField(a, "tombstones"));
    return Json(nullptr);
  });
  t.add({"store.addTombstones", "Adds deletion records; returns how many were new", object({req("tombstones", array(named("Tombstone"))), opt("libraryPath", libraryPath())}), integer()}, [](Context& ctx, const Json& a) {
    // The count is of records addTombstones treats as new, so resending known ones adds 0.
    return Json(addTombstones(ctx, libraryArg(ctx, a), core::requireField(a, "tombstones")));
  });
}

}  // namespace

// Adds the shared store type definitions to the table, then every store.* command group; it is the
// only function here outside the anonymous namespace.
void registerStoreCommands(core::CommandTable& table) {
  defineStoreTypes(table);
  addManifestCommands(table);
  addPageCommands(table);
  addPageQueryCommands(table);
  addRelationCommands(table);
  addGroupCommands(table);
  addTrashCommands(table);
}

}  // namespace tessaron::store

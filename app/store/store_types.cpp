/*
 * Registers the library store's named record shapes with a command table, so commands can describe
 * their inputs and outputs by type name. Each shape combines small constructors (string, integer,
 * array, nullable, oneOf, named) into object or openObject lists of req and opt fields. Two
 * lambdas share field lists between related types. One builds the page record with or without its
 * content body. The other builds relation views seen from either end. Types refer to one another
 * through named, which also lets the tree node types hold arrays of themselves.
 */
#include "app/store/store_types.h"

namespace tessaron::store {

using namespace core;

namespace {

// Shorthand for a string-typed field. It sits beside stored() so each field list shows which
// fields have a fixed text shape and which accept any value.
Shape text() { return core::string(); }
// Fields read from page files written by other devices keep whatever they hold.
Shape stored() { return any(); }

}  // namespace

void defineStoreTypes(CommandTable& t) {
  t.defineType("Delta", openObject({req("ops", array(any()))}));
  t.defineType("RelatedTopic", openObject({req("slug", text()), req("title", text()), opt("relationship", text())}));
  t.defineType("PageRelation", openObject({opt("id", text()), opt("targetId", text()), opt("targetSlug", text()),
                                           opt("targetTitle", text()), opt("relationType", text()),
                                           opt("confidence", number()), opt("reason", text()), opt("status", text()),
                                           opt("createdAt", text()), opt("source", text())}));
  t.defineType("UnresolvedRelation", openObject({opt("id", text()), opt("slug", text()), opt("relationType", text()),
                                                 opt("confidence", number()), opt("reason", text()),
                                                 opt("createdAt", text())}));
  // Every merge-record field is optional and typed stored(), so any value passes for each of them
  // and none is required.
  t.defineType("MergeRecord", openObject({opt("id", stored()), opt("sourceId", stored()), opt("sourceSlug", stored()),
                                          opt("sourceTitle", stored()), opt("targetId", stored()),
                                          opt("targetSlug", stored()), opt("targetTitle", stored()),
                                          opt("mergedAt", stored()), opt("reason", stored())}));
  // The three source-page fields may be absent or explicitly null, while id, kind, text and
  // createdAt must all be strings.
  t.defineType("Annotation", openObject({req("id", text()), req("kind", text()), req("text", text()),
                                         opt("sourcePageId", nullable(text())), opt("sourcePageSlug", nullable(text())),
                                         opt("sourcePageTitle", nullable(text())), req("createdAt", text())}));
  // Normalised on read: every listed field is present (old files get defaults).
  auto pageRecordFields = [](bool withContent) {
    // These five fields lead every page record in this order. Content follows them only for the
    // full record, and then comes the shared tail below.
    std::vector<Shape::Field> fields{req("schemaVersion", stored()), req("id", stored()), req("slug", stored()),
                                     req("title", stored()), req("pageTypes", array(stored()))};
    // Inside content both delta and text are optional, so a body carrying only one of the two
    // still matches.
    if (withContent) fields.push_back(req("content", openObject({opt("delta", stored()), opt("text", stored())})));
    // The remaining fields are appended after content, or after pageTypes when content is left
    // out. Summary, sourceUrl, annotations, lastRelationRecallAt and deletedAt are the optional
    // ones.
    for (auto& f : {opt("summary", stored()), req("tags", array(stored())), req("related", array(stored())),
                    req("mergedFrom", array(stored())), req("mergedInto", array(stored())),
                    req("outgoingRelations", array(stored())), req("unresolvedRelations", array(stored())),
                    req("groupId", stored()), opt("sourceUrl", stored()), opt("annotations", stored()),
                    opt("lastRelationRecallAt", stored()), req("createdAt", stored()), req("updatedAt", stored()),
                    req("version", stored()), opt("deletedAt", stored())})
      fields.push_back(f);
    return fields;
  };
  t.defineType("PageRecord", openObject(pageRecordFields(true)));
  // A page record without its body (`content`), for screens that show the body rendered.
  t.defineType("PageHeaderRecord", openObject(pageRecordFields(false)));
  // Unlike the page records, this uses object rather than openObject. It also requires a preview
  // string, which the page record shape lacks.
  t.defineType("PageSummary", object({req("id", text()), req("slug", text()), req("title", text()),
                                      req("pageTypes", array(stored())), req("tags", array(stored())),
                                      req("preview", text()), opt("summary", stored()), req("groupId", stored()),
                                      req("sourceUrl", stored()), req("createdAt", stored()),
                                      req("updatedAt", stored()), req("version", stored())}));
  // deletedAt is required and must be null, so a record carrying a deletion time, as trashed
  // records do, does not fit. Id is the only field typed as a string.
  t.defineType("GraphPage", object({req("id", text()), req("slug", stored()), req("title", stored()),
                                    req("pageTypes", array(stored())), req("tags", array(stored())),
                                    req("groupId", stored()), req("deletedAt", null()),
                                    req("outgoingRelations", array(stored()))}));
  // pageCount and trashCount are required integers, groupCount and relationCount are optional
  // integers, and trashOldestAt is an optional string.
  t.defineType("LibraryManifest",
               openObject({req("schemaVersion", integer()), req("libraryId", text()), req("userId", text()),
                           req("createdAt", text()), req("updatedAt", text()), req("pageCount", integer()),
                           req("trashCount", integer()), opt("groupCount", integer()), opt("relationCount", integer()),
                           opt("trashOldestAt", text())}));
  t.defineType("GroupRecord", openObject({req("id", text()), req("name", stored()), opt("parentId", stored()),
                                          opt("order", stored()), opt("createdAt", stored()), opt("updatedAt", stored())}));
  // Pages and the two counts are optional here, whereas PageTreeNode below requires all three.
  t.defineType("GroupNode", openObject({req("group", named("GroupRecord")), req("depth", integer()),
                                        req("children", array(named("GroupNode"))), opt("pages", array(any())),
                                        opt("directCount", integer()), opt("totalCount", integer())}));
  t.defineType("PageOutline", object({req("id", text()), req("slug", text()), req("title", text()),
                                      req("groupId", nullable(text())), req("updatedAt", text())}));
  t.defineType("PageTreeNode", object({req("group", named("GroupRecord")), req("depth", integer()),
                                       req("canNest", boolean()), req("directCount", integer()),
                                       req("totalCount", integer()), req("pages", array(named("PageOutline"))),
                                       req("children", array(named("PageTreeNode")))}));
  t.defineType("PageTree", object({req("groups", array(named("GroupRecord"))), req("forest", array(named("PageTreeNode"))),
                                   req("ungrouped", array(named("PageOutline"))), req("pageCount", integer()),
                                   opt("groupsError", text())}));
  // kind accepts only "page" or "group"; the trash code writes "page" entries through
  // TombstoneView::make.
  t.defineType("Tombstone", openObject({req("id", text()), req("kind", oneOf({"page", "group"})), req("deletedAt", text())}));
  t.defineType("TrashItem", openObject({req("id", stored()), req("slug", stored()), req("title", stored()),
                                        opt("deletedAt", stored()), opt("updatedAt", stored())}));
  // Builds one relation entry whose three fields about the page at the other end are named by the
  // caller. Of those three, only the id must be a string.
  auto relationView = [](const char* otherId, const char* otherSlug, const char* otherTitle) {
    return object({req("relationId", stored()), req(otherId, text()), req(otherSlug, stored()),
                   req(otherTitle, stored()), req("relationType", stored()), req("confidence", stored()),
                   req("reason", stored()), req("status", stored()), req("source", stored())});
  };
  // Outgoing entries name the far end with target fields and incoming entries with source fields.
  // Apart from those three names, both directions share one layout.
  t.defineType("RelatedForPage",
               object({req("outgoing", array(relationView("targetId", "targetSlug", "targetTitle"))),
                       req("incoming", array(relationView("sourceId", "sourceSlug", "sourceTitle"))),
                       req("mergedFrom", array(stored())), req("mergedInto", array(stored())),
                       req("unresolved", array(stored()))}));
  t.defineType("LintReport",
               object({req("generatedAt", text()), req("totalPages", integer()), req("totalRelations", integer()),
                       req("totalUnresolved", integer()), req("totalPending", integer()),
                       req("issues", object({req("orphans", array(any())), req("dangling", array(any())),
                                             req("stale", array(any())), req("duplicates", array(any()))})),
                       req("healthScore", integer())}));
  // state is one of three strings and every other field is optional. Page uses the header shape,
  // so a view carries bodyHtml instead of the content body.
  t.defineType("PageView",
               object({req("state", oneOf({"live", "merged-away", "missing"})), opt("page", named("PageHeaderRecord")),
                       opt("bodyHtml", text()), opt("effectiveTypes", array(stored())),
                       opt("group", nullable(named("GroupRecord")))}));
  // fields lists which of title, tag and body matched, and snippetRanges is a list of integer
  // lists.
  t.defineType("SearchResult",
               object({req("pageId", text()), req("slug", text()), req("title", text()),
                       req("fields", array(oneOf({"title", "tag", "body"}))), opt("snippet", text()),
                       opt("snippetRanges", array(array(integer())))}));
}

}  // namespace tessaron::store

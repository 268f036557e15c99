#pragma once
// Live pages: create, read, update and list. Every operation resolves the active
// library when it runs and holds the library lock for its read-modify-write sequence.
//
// Page ids are file names: an id that could escape the pages folder is refused when
// creating and reads as "no such page" elsewhere; listings skip records carrying one.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/context.h"
#include "app/core/json.h"

namespace tessaron::store {

// {id, title?, html?, delta?, llmResponse, groupId?} → the new record. Overwrites a file
// with the same id. Throws for a missing or unsafe id.
Json createPage(core::Context& ctx, const Json& input);

// The normalised record from pages/ (rewritten when it needed a schema migration or the
// legacy text repair), or nullopt when missing, unparsable or the write-back failed.
std::optional<Json> readPageById(core::Context& ctx, const std::string& id);
std::optional<Json> readPageBySlug(core::Context& ctx, const std::string& slug);
// The PageSummary of listPages with that slug (most recently updated first).
std::optional<Json> findPageBySlug(core::Context& ctx, const std::string& slug);
// The first trash record with that slug, normalised without repair or write-back.
std::optional<Json> readTrashPageBySlug(core::Context& ctx, const std::string& slug);

// PageSummary list of all live pages, newest updatedAt first.
Json listAllPages(core::Context& ctx);
// listAllPages without the pages of the template group.
Json listPages(core::Context& ctx);
struct CachedPage;
// The pages listPages lists, in the same order, as the page cache holds them: shared and
// read-only, nothing copied or built. For callers that look at every page at once (the
// model pipeline over a library of thousands of pages); build a PageSummary of the few
// they keep with buildPageSummary(entry->fields, entry->summaryPreview()).
std::vector<std::shared_ptr<const CachedPage>> listPageEntries(core::Context& ctx);

// The summaries without those whose groupId is `templateGroupId` (a copy when null).
Json excludeTemplates(const Json& summaries, const std::optional<std::string>& templateGroupId);
// Id of the first root group named "模板", or nullopt (also when groups.json is bad).
std::optional<std::string> findTemplateGroupId(core::Context& ctx, const std::string& library);
// GraphPage list sorted by id; empty without the host.
Json loadGraphPages(core::Context& ctx);

// {id, title, delta, tags?, llmResponse?, expectedVersion?} → the updated record. Fails
// with "Page not found: " + id. Without `delta` the body is kept. With expectedVersion
// (the version the caller's copy was read at) a page saved meanwhile by someone else is
// not overwritten: the update fails with a CommandError named "VersionConflict" (status
// 409, detail {version, updatedAt} of the stored page) and changes nothing.
Json updatePage(core::Context& ctx, const Json& input);

}  // namespace tessaron::store

#pragma once
// Questions the screens ask about the live pages, answered from the cached listing so
// that a library of tens of thousands of pages never travels to the interface whole:
// the newest pages of a type (home), pages whose title, slug or tags contain a text
// (target pickers), the [[ link picker's candidates, and where a page link leads.
// Each resolves the active library and holds its lock while it reads.
#include <cstddef>
#include <optional>
#include <string>

#include "app/core/context.h"
#include "app/core/json.h"

namespace tessaron::store {

// The pages listPages lists (template group excluded, newest updatedAt first) whose
// effective types contain `pageType` (all of them without one):
// {total: all listed pages, matched: how many match, pages: the first `limit` matches as
// PageSummary, livePages: all live pages, the template group's included}.
Json listRecentPages(core::Context& ctx, const std::optional<std::string>& pageType, std::size_t limit);

struct PageTextFilter {
  std::string query;                 // trimmed and lower-cased before matching; blank matches all
  std::optional<std::string> excludeId;
  bool matchTags = false;            // also look at the tags (title and slug always)
  std::size_t limit = 50;
};
// The pages of listPages (newest first) other than `excludeId` whose lower-cased title
// or slug (or, with matchTags, any tag) contains the query:
// {total: pages other than excludeId, matched, pages: first `limit` as PageSummary}.
Json filterPagesByText(core::Context& ctx, const PageTextFilter& filter);

// The [[ picker's candidates among all live pages (templates included), ranked by
// content::rankPagesForLink; PageSummary items, at most `limit`.
Json rankLibraryPagesForLink(core::Context& ctx, const std::string& query, const std::optional<std::string>& excludeId,
                             std::size_t limit);

// Where a page link leads: the live page whose slug equals the target; otherwise the
// percent-decoded target (the raw target when decoding fails, the link text when the
// target is empty) matched with matchAnchorsToPages against all live pages but
// `currentPageId`. {slug: the page to open, or null; name: the decoded text, for
// offering to create the page}.
Json resolveWikilinkTarget(core::Context& ctx, const std::string& target, const std::string& linkText,
                           const std::optional<std::string>& currentPageId);

// The known page types in their defined order: [{type, label, colour}].
Json pageTypeCatalogue();

}  // namespace tessaron::store

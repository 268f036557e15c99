/*
 * Registers the three search commands in the command table: the index's token search, the
 * sidebar's sectioned search, and the index refresh. It first defines the named result types
 * PageHit and LibrarySearch, which the declarations refer to and against which a table that checks
 * results validates each answer. Each handler parses its arguments and works on the context's
 * current search index. searchLibrary also reads the group list, and an unreadable group file
 * gives an empty group section instead of an error.
 */
#include "app/store/search/search_commands.h"

#include <algorithm>
#include <string>

#include "app/core/command_error.h"
#include "app/core/context.h"
#include "app/store/groups.h"
#include "app/store/search/library_search.h"
#include "app/store/search/search_records.h"
#include "app/store/search/search_service.h"

namespace tessaron::store {
namespace {

std::size_t limitArg(const Json& args, std::size_t fallback) {
  if (!args.contains("limit") || args["limit"].is_null()) return fallback;
  const Json& l = args["limit"];
  // A non-number or negative limit is a 400 BadRequest. A fraction is truncated (2.7 becomes 2),
  // and any value above 1e9 becomes 1e9, so the cast stays in range.
  if (!l.is_number() || l.get<double>() < 0) throw core::CommandError("BadRequest", "limit must be a number >= 0", 400);
  return static_cast<std::size_t>(std::min(l.get<double>(), 1e9));
}

// The groups for the sidebar's group section; a groups.json that cannot be read only
// leaves that section empty (the tree reports the failure).
Json groupsOrNone(core::Context& ctx) {
  try {
    return groupsList(ctx, "");
  } catch (const std::exception&) {
    return Json::array();
  }
}

}  // namespace

void registerSearchCommands(core::CommandTable& table) {
  using namespace core;
  // The LibrarySearch shape mirrors, key for key, the object that searchLibrarySections builds.
  table.defineType("PageHit", object({req("pageId", core::string()), req("slug", core::string()), req("title", core::string())}));
  table.defineType(
      "LibrarySearch",
      object({req("query", core::string()),
              req("groups", array(object({req("id", core::string()), req("name", core::string())}))),
              req("titleHits", array(named("PageHit"))), req("titleCount", integer()),
              req("tagHits", array(named("PageHit"))), req("tagCount", integer()),
              req("bodyHits", array(named("SearchResult"))),
              req("usage", object({req("queryLen", integer()), req("titleHits", integer()), req("tagHits", integer()),
                                   req("bodyHits", integer())}))}));

  table.add({"search.search", "Pages whose title, tags or body hold every term of the query", object({req("query", core::string()), opt("limit", number())}),
             array(named("SearchResult"))},
            [](Context& ctx, const Json& args) {
    const std::string query = core::requireString(args, "query");
    // Without a limit, at most 50 results are returned.
    const std::size_t limit = limitArg(args, 50);
    Json out = Json::array();
    for (const SearchResult& r : currentSearchIndex(ctx).search(query, limit)) out.push_back(searchResultToJson(r));
    return out;
  });

  table.add({"search.searchLibrary",
             "The sidebar's search sections for a typed text: groups, titles, tags and body hits with snippets",
             object({req("query", core::string()), opt("limit", number())}), named("LibrarySearch")},
            [](Context& ctx, const Json& args) {
    LibrarySearchLimits limits;
    // Here "limit" caps only the rows per title and tag section. The body section keeps its
    // default. The limit is parsed before the query, so a bad limit is reported ahead of a missing
    // query.
    limits.listed = limitArg(args, limits.listed);
    const std::string query = core::requireString(args, "query");
    const SearchIndex& index = currentSearchIndex(ctx);
    return searchLibrarySections(index, groupsOrNone(ctx), query, limits);
  });

  table.add({"search.refreshSearchIndex", "Brings the search index up to date with the given summaries or the library",
             object({opt("pages", array(any()))}), null()},
            [](Context& ctx, const Json& args) {
    // A present, non-null "pages" refreshes from those summaries and must be a list. An absent or
    // null one rebuilds the index from the whole library.
    if (args.is_object() && args.contains("pages") && !args["pages"].is_null()) {
      if (!args["pages"].is_array()) throw core::CommandError("BadRequest", "pages must be a list", 400);
      refreshSearchIndex(ctx, args["pages"]);
    } else {
      refreshSearchIndexFromLibrary(ctx);
    }
    // The declared result type is null, so the command answers JSON null.
    return Json(nullptr);
  });
}

}  // namespace tessaron::store

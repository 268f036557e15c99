#include "app/store/search/search_commands.h"

#include <algorithm>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "app/core/command_error.h"
#include "app/core/context.h"
#include "app/fs/library_location.h"
#include "app/fs/library_locks.h"
#include "app/store/library_files.h"
#include "app/store/page_cache.h"
#include "app/store/pages.h"
#include "app/store/search/search_records.h"

namespace tessaron::store {
namespace {

// The index and its refresh chain; one per core, kept in the context's slots.
struct SearchService {
  SearchIndex index;
  SearchRefresher refresher{index};

  void refresh(core::Context& ctx, const Json& summaries, const std::string& library) {
    // One look at pages/ serves every read of this refresh: a page whose cached file is
    // current is indexed from the cache, so opening a library parses each file once.
    // Pages that readPageById would migrate or repair, and ids not found, go through it
    // so its write-back still happens.
    FolderSnapshot snapshot;
    if (summaries.is_array() && !summaries.empty()) {
      auto guard = ctx.locks.lock(library);
      snapshot = scanFolder(ctx, pagesDirOf(library));
    }
    std::unordered_map<std::string_view, const CachedPage*> byName;
    byName.reserve(snapshot.size());
    for (const auto& page : snapshot) byName.emplace(page->fileName, page.get());
    refresher.refresh(
        stampsFromSummaries(summaries),
        [&ctx, &byName](const std::string& id) -> std::optional<IndexedDocument> {
          if (isSafePageId(id)) {
            const auto it = byName.find(id + ".json");
            if (it != byName.end() && it->second->parsed && !it->second->needsRewrite)
              return indexedDocumentFromCached(*it->second);
          }
          const std::optional<Json> record = readPageById(ctx, id);
          if (!record) return std::nullopt;
          return indexedDocumentFromRecord(*record);
        },
        library);
  }
};

}  // namespace

void registerSearchCommands(core::CommandTable& table) {
  using namespace core;
  table.add({"search.search", "Pages whose title, tags or body hold every term of the query", object({req("query", core::string()), opt("limit", number())}),
             array(named("SearchResult"))},
            [](Context& ctx, const Json& args) {
    auto* service = &ctx.state->get<SearchService>();
    const std::string query = core::requireString(args, "query");
    std::size_t limit = 50;
    if (args.contains("limit") && !args["limit"].is_null()) {
      const Json& l = args["limit"];
      if (!l.is_number() || l.get<double>() < 0) throw core::CommandError("BadRequest", "limit must be a number >= 0", 400);
      limit = static_cast<std::size_t>(std::min(l.get<double>(), 1e9));
    }
    const std::string library = ctx.location.getActiveLibraryPath();
    if (!service->refresher.covers(library)) service->refresh(ctx, listAllPages(ctx), library);
    Json out = Json::array();
    for (const SearchResult& r : service->index.search(query, limit)) out.push_back(searchResultToJson(r));
    return out;
  });

  table.add({"search.refreshSearchIndex", "Brings the search index up to date with the given summaries or the library",
             object({opt("pages", array(any()))}), null()},
            [](Context& ctx, const Json& args) {
    auto* service = &ctx.state->get<SearchService>();
    const std::string library = ctx.location.getActiveLibraryPath();
    if (args.is_object() && args.contains("pages") && !args["pages"].is_null()) {
      if (!args["pages"].is_array()) throw core::CommandError("BadRequest", "pages must be a list", 400);
      service->refresh(ctx, args["pages"], library);
    } else {
      service->refresh(ctx, listAllPages(ctx), library);
    }
    return Json(nullptr);
  });
}

}  // namespace tessaron::store

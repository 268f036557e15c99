/*
 * Exposes the palette's scoring and ranking as two table commands. shell.paletteItems reads the
 * optional action list from its arguments and asks the current search index for up to
 * kPalettePageHits hits unless the query is blank. It ranks actions and hits with rankPaletteItems
 * and turns each ranked item into one PaletteItem row. Action rows carry only kind, id and score;
 * page rows add the search result's slug, title and, when present, its snippet with ranges.
 */
#include "app/shell/palette_commands.h"

#include "app/shell/palette.h"
#include "app/store/search/search_records.h"
#include "app/store/search/search_service.h"
#include "app/text/trim.h"

namespace tessaron::shell {

using namespace core;
using core::string;

namespace {

// The palette asks the index for this many page hits.
constexpr std::size_t kPalettePageHits = 20;

// An absent "actions" gives an empty list; `at` throws when an action lacks id or title, while
// keywords are optional.
std::vector<PaletteAction> actionsArg(const Json& args) {
  std::vector<PaletteAction> out;
  if (!args.contains("actions")) return out;
  for (const Json& a : args["actions"]) {
    PaletteAction action{a.at("id").get<std::string>(), a.at("title").get<std::string>(), {}};
    if (a.contains("keywords"))
      for (const Json& k : a["keywords"]) action.keywords.push_back(k.get<std::string>());
    out.push_back(std::move(action));
  }
  return out;
}

}  // namespace

void registerPaletteCommands(CommandTable& t) {
  // Row shape of shell.paletteItems; slug, title, snippet and snippetRanges appear only on page
  // rows.
  t.defineType("PaletteItem", object({req("kind", oneOf({"action", "page"})), req("id", string()), req("score", integer()),
                                      opt("slug", string()), opt("title", string()), opt("snippet", string()),
                                      opt("snippetRanges", array(array(integer())))}));

  t.add({"shell.paletteMatchScore", "How well a query fits a text in the command palette (0, 1, 40, 60, 80 or 100)",
         object({req("query", string()), req("text", string())}), integer()},
        [](Context&, const Json& a) { return Json(paletteMatchScore(requireString(a, "query"), requireString(a, "text"))); });

  t.add({"shell.paletteItems",
         "The command palette's list for a query: matching actions (commands mode) then page hits of the search index",
         object({req("query", string()), req("mode", oneOf({"pages", "commands"})),
                 opt("actions", array(object({req("id", string()), req("title", string()), opt("keywords", array(string()))})))}),
         array(named("PaletteItem"))},
        [](Context& ctx, const Json& a) {
          const std::string query = requireString(a, "query");
          // Anything other than "commands" falls to pages mode; the schema's oneOf limits it to
          // the two values.
          const PaletteMode mode = requireString(a, "mode") == "commands" ? PaletteMode::Commands : PaletteMode::Pages;
          const std::vector<PaletteAction> actions = actionsArg(a);
          std::vector<store::SearchResult> pages;
          // A blank query lists no pages (the search would give none anyway).
          if (!text::isBlank(query)) pages = store::currentSearchIndex(ctx).search(query, kPalettePageHits);
          Json out = Json::array();
          // Ranked items point into `actions` and `pages`, which stay alive for the whole loop.
          for (const PaletteItem& item : rankPaletteItems(query, mode, actions, pages)) {
            if (item.kind == PaletteItem::Kind::Action) {
              out.push_back(Json{{"kind", "action"}, {"id", item.action->id}, {"score", item.score}});
              continue;
            }
            // Page fields are read from searchResultToJson's output, so the pageId, slug and title
            // names must match that serializer.
            Json page = store::searchResultToJson(*item.page);
            Json row{{"kind", "page"}, {"id", page["pageId"]}, {"score", item.score}, {"slug", page["slug"]}, {"title", page["title"]}};
            // snippetRanges is copied only together with snippet; a hit without a snippet gives a
            // row with neither.
            if (page.contains("snippet")) {
              row["snippet"] = page["snippet"];
              row["snippetRanges"] = page["snippetRanges"];
            }
            out.push_back(std::move(row));
          }
          return out;
        });
}

}  // namespace tessaron::shell

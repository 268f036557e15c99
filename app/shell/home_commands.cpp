/*
 * Registers shell.listHomePages, which takes up to kHomeCards recent pages from
 * store.listRecentPages and wraps each as a card with a relative "updated" label. The store's
 * total, matched and livePages counts pass through unchanged.
 */
#include "app/shell/home_commands.h"

#include "app/core/clock.h"
#include "app/core/command_error.h"
#include "app/shell/relative_time.h"
#include "app/store/page_queries.h"
#include "app/store/page_record_view.h"

namespace tessaron::shell {

namespace {
constexpr std::size_t kHomeCards = 12;
}

void registerHomeCommands(core::CommandTable& t) {
  using namespace core;
  using core::string;
  t.defineType("HomeCard", object({req("page", named("PageSummary")), req("updatedLabel", string())}));
  t.add({"shell.listHomePages", "The home screen's recent pages (12), of one page type or all, with how long ago each was updated",
         object({opt("pageType", string())}),
         object({req("total", integer()), req("matched", integer()), req("livePages", integer()),
                 req("cards", array(named("HomeCard")))})},
        [](Context& ctx, const Json& a) {
          std::optional<std::string> type;
          // A missing or non-string pageType leaves type empty, so pages of every type are listed.
          if (a.contains("pageType") && a["pageType"].is_string()) type = a["pageType"].get<std::string>();
          Json listed = store::listRecentPages(ctx, type, kHomeCards);
          // Read once so that every card's label is measured against the same moment.
          const std::int64_t now = ctx.clock.nowMs();
          Json cards = Json::array();
          for (auto& page : listed["pages"]) {
            const std::string updatedAt = store::PageRecordView(page).updatedAt();
            // The page is moved into the card; after this only the counts of listed are read, not
            // its pages.
            cards.push_back(Json{{"page", std::move(page)}, {"updatedLabel", relativeTimeLabel(updatedAt, now)}});
          }
          return Json{{"total", listed["total"]}, {"matched", listed["matched"]}, {"livePages", listed["livePages"]},
                      {"cards", std::move(cards)}};
        });
}

}  // namespace tessaron::shell

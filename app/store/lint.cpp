/*
 * Builds the lint report for the active library while holding its lock. One RecordSet supplies
 * every record, and its live and trashed ids are split apart. The duplicate-slug search then
 * starts on another thread over the live slugs. Meanwhile one pass over every relation counts
 * totals, tallies inbound links from live pages and collects relations whose target is neither
 * live nor trashed. Orphans and stale pages come from the live records and those tallies, each
 * list is sorted, the duplicate groups are awaited last, and a weighted penalty turns the four
 * issue counts into a score from 0 to 100.
 */
#include "app/store/lint.h"

#include <algorithm>
#include <functional>
#include <future>
#include <optional>
#include <string_view>
#include <system_error>
#include <unordered_map>

#include "app/core/clock.h"
#include "app/content/collation.h"
#include "app/fs/library_locks.h"
#include "app/store/library_files.h"
#include "app/store/page_record_view.h"
#include "app/store/record_set.h"
#include "app/store/relation_views.h"
#include "app/text/text_hash.h"

namespace tessaron::store {

Json runLint(core::Context& ctx) {
  const std::string library = libraryOf(ctx);
  auto guard = ctx.locks.lock(library);
  RecordSet set(ctx, library);
  const std::int64_t now = ctx.clock.nowMs();
  auto daysSince = [&](const Json& record) -> std::int64_t {
    std::int64_t t = 0;
    if (!core::parseIsoUtc(PageRecordView(record).updatedAt(), t)) return 0;
    const std::int64_t diff = now - t;
    // Whole days from updatedAt to now, rounded toward negative infinity: 86399999 ms gives 0, and
    // -1 ms (an updatedAt in the future) gives -1. An unparsable updatedAt yields 0, so such a
    // page is never an orphan or stale.
    return diff >= 0 ? diff / 86400000 : -((-diff + 86400000 - 1) / 86400000);
  };
  std::vector<const RecordRef*> live;
  std::unordered_map<std::string_view, bool> liveIds;  // views of the set's cached pages
  // A relation to a trashed page is not reported as dangling.
  std::unordered_map<std::string_view, bool> trashedIds;
  for (const auto& r : set.all()) {
    if (r.live) {
      live.push_back(&r);
      liveIds[r.id] = true;
    } else {
      trashedIds[r.id] = true;
    }
  }
  // The duplicate search takes the longest on large libraries and needs only the slugs:
  // it runs on a thread of its own while this one collects the other issues.
  std::vector<std::string> slugs;
  slugs.reserve(live.size());
  for (const auto* r : live) slugs.push_back(PageRecordView(*r->fields).slug());
  std::future<std::vector<DuplicateGroup>> duplicateGroups;
  try {
    // The task reads `slugs` by reference, so the vector must stay unchanged until get() below.
    duplicateGroups = std::async(std::launch::async, [&slugs] { return findDuplicateGroups(slugs); });
  } catch (const std::system_error&) {
    // When no thread can be started, the same search runs lazily inside get().
    duplicateGroups = std::async(std::launch::deferred, [&slugs] { return findDuplicateGroups(slugs); });
  }

  using page_fields::kSlug, page_fields::kTitle, page_fields::kUpdatedAt;
  // One pass over every page's relations, read from the cache's packed text; a page's
  // relations are parsed whole only when one of them dangles.
  std::size_t totalRelations = 0, totalUnresolved = 0, totalPending = 0;
  // Transparent hashing lets string_view targets be looked up without building a string; a key
  // string is made only on a target's first inbound link.
  std::unordered_map<std::string, std::size_t, text::TextHash, std::equal_to<>> inbound;
  std::vector<std::pair<std::string, Json>> danglingItems;
  for (const auto& r : set.all()) {
    const PageRecordView rec(*r.fields);
    totalUnresolved += rec.unresolvedRelations().size();
    std::optional<Json> relations;
    r.page->visitRelations([&](std::size_t index, std::string_view targetId, std::string_view status) {
      // Totals and pending counts include relations of trashed pages; only live sources feed
      // inbound counts and dangling items.
      ++totalRelations;
      totalPending += status == "pending";
      if (!r.live) return;
      if (const auto counted = inbound.find(targetId); counted != inbound.end()) ++counted->second;
      else inbound.emplace(targetId, 1);
      if (liveIds.count(targetId) || trashedIds.count(targetId)) return;
      const std::string target(targetId);
      // The page's relations are parsed at most once, on its first dangling relation, and `index`
      // picks that relation out of the parsed array.
      if (!relations) relations = r.page->outgoingRelations();
      const PageRelationView relation((*relations)[index]);
      danglingItems.emplace_back(rec.title(),
                                 Json{{"sourceId", r.id}, {"sourceSlug", rec.slug()}, {"sourceTitle", rec.title()},
                                      {"missingTargetId", target}, {"missingTargetSlug", relation.targetSlugOrNull()},
                                      {relation_fields::kRelationType, relation.relationTypeOrNull()},
                                      {relation_fields::kConfidence, relation.confidenceOrNull()}});
    });
  }

  Json orphans = Json::array(), dangling = Json::array(), stale = Json::array(), duplicates = Json::array();
  std::vector<std::pair<std::int64_t, Json>> orphanItems;
  std::vector<std::tuple<std::size_t, std::int64_t, Json>> staleItems;
  for (const auto* r : live) {
    const PageRecordView rec(*r->fields);
    const std::int64_t days = daysSince(*r->fields);
    const auto counted = inbound.find(r->id);
    const std::size_t in = counted != inbound.end() ? counted->second : 0;
    const Json updatedAt = storedOr(rec.updatedAtAsStored(), nullptr);
    // An orphan has no merge record in either direction, no inbound link from a live page and at
    // least 14 days since update; e.g. 20 days with no links qualifies, 10 days does not.
    if (rec.mergedFrom().empty() && rec.mergedInto().empty() && in == 0 && days >= kOrphanMinDays)
      orphanItems.emplace_back(days, Json{{"pageId", r->id}, {kSlug, rec.slug()}, {kTitle, rec.title()},
                                          {kUpdatedAt, updatedAt}, {"daysSinceUpdate", days}});
    if (in > 0 && days >= kStaleDays)
      staleItems.emplace_back(in, days, Json{{"pageId", r->id}, {kSlug, rec.slug()}, {kTitle, rec.title()},
                                             {kUpdatedAt, updatedAt}, {"inboundCount", in}, {"daysSinceUpdate", days}});
  }
  // Most days first; stable sorting keeps ties in the order of set.all().
  std::stable_sort(orphanItems.begin(), orphanItems.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (auto& [d, item] : orphanItems) orphans.push_back(std::move(item));
  std::stable_sort(danglingItems.begin(), danglingItems.end(),
                   [](const auto& a, const auto& b) { return content::compareChinese(a.first, b.first) < 0; });
  for (auto& [t, item] : danglingItems) dangling.push_back(std::move(item));
  // Most inbound links first, then most days since update.
  std::stable_sort(staleItems.begin(), staleItems.end(), [](const auto& a, const auto& b) {
    if (std::get<0>(a) != std::get<0>(b)) return std::get<0>(a) > std::get<0>(b);
    return std::get<1>(a) > std::get<1>(b);
  });
  for (auto& item : staleItems) stale.push_back(std::move(std::get<2>(item)));

  // Group members are indices into `live`, which is in the same order as `slugs`.
  for (const auto& g : duplicateGroups.get()) {
    Json pages = Json::array();
    for (auto i : g.members)
      pages.push_back(Json{{"pageId", live[i]->id}, {kSlug, slugs[i]}, {kTitle, PageRecordView(*live[i]->fields).title()}});
    duplicates.push_back(Json{{"similarity", g.similarity}, {"pages", pages}});
  }
  // E.g. 2 orphans, 1 dangling, 0 stale and 1 duplicate group give 10+8+0+10 = 28 and a score of
  // 72; the score stops at 0.
  const std::int64_t penalty = 5 * static_cast<std::int64_t>(orphans.size()) + 8 * static_cast<std::int64_t>(dangling.size()) +
                               3 * static_cast<std::int64_t>(stale.size()) + 10 * static_cast<std::int64_t>(duplicates.size());
  return Json{{"generatedAt", core::formatIsoUtc(now)},
              {"totalPages", live.size()},
              {"totalRelations", totalRelations},
              {"totalUnresolved", totalUnresolved},
              {"totalPending", totalPending},
              {"issues", Json{{"orphans", orphans}, {"dangling", dangling}, {"stale", stale}, {"duplicates", duplicates}}},
              {"healthScore", std::max<std::int64_t>(0, 100 - penalty)}};
}

}  // namespace tessaron::store

#include "app/store/lint.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <unordered_map>

#include "app/core/clock.h"
#include "app/content/collation.h"
#include "app/fs/library_locks.h"
#include "app/store/library_files.h"
#include "app/store/page_record_view.h"
#include "app/store/record_set.h"
#include "app/store/relation_views.h"
#include "app/text/lower_case.h"
#include "app/text/utf16.h"
#include "app/text/utf8.h"

namespace tessaron::store {
namespace {

// Sorted, distinct bigrams of UTF-16 units packed as 32-bit values.
std::vector<std::uint32_t> bigrams(const std::string& slug) {
  const std::u16string units = text::toUtf16(text::toLowerFull(text::decodeUtf8(slug)));
  std::vector<std::uint32_t> out;
  for (std::size_t i = 0; i + 1 < units.size(); ++i)
    out.push_back((static_cast<std::uint32_t>(units[i]) << 16) | units[i + 1]);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

double jaccard(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
  if (a.empty() || b.empty()) return 0;
  std::size_t common = 0;
  for (std::size_t i = 0, j = 0; i < a.size() && j < b.size();) {
    if (a[i] == b[j]) ++common, ++i, ++j;
    else if (a[i] < b[j]) ++i;
    else ++j;
  }
  return static_cast<double>(common) / static_cast<double>(a.size() + b.size() - common);
}

// Jaccard as `jaccard` computes it, or -1 as soon as the overlap cannot reach `needed`.
double jaccardIfOverlap(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b, std::size_t needed) {
  std::size_t common = 0;
  for (std::size_t i = 0, j = 0; i < a.size() && j < b.size();) {
    if (common + std::min(a.size() - i, b.size() - j) < needed) return -1;
    if (a[i] == b[j]) ++common, ++i, ++j;
    else if (a[i] < b[j]) ++i;
    else ++j;
  }
  if (common < needed || a.empty() || b.empty()) return -1;
  return static_cast<double>(common) / static_cast<double>(a.size() + b.size() - common);
}

double similarityOf(const std::string& a, const std::string& b, const std::vector<std::uint32_t>& ga,
                    const std::vector<std::uint32_t>& gb) {
  if (a.empty() || b.empty()) return 0;
  if (a == b) return 1;
  return jaccard(ga, gb);
}

struct UnionFind {
  std::vector<std::size_t> parent;
  explicit UnionFind(std::size_t n) : parent(n) { std::iota(parent.begin(), parent.end(), 0); }
  std::size_t find(std::size_t x) {
    while (parent[x] != x) x = parent[x] = parent[parent[x]];
    return x;
  }
  void join(std::size_t a, std::size_t b) {
    a = find(a), b = find(b);
    if (a != b) parent[std::max(a, b)] = std::min(a, b);
  }
};

std::vector<DuplicateGroup> collectGroups(std::size_t n, const std::vector<std::tuple<std::size_t, std::size_t, double>>& pairs) {
  UnionFind uf(n);
  for (const auto& [i, j, s] : pairs) uf.join(i, j);
  std::map<std::size_t, DuplicateGroup> byRoot;
  for (const auto& [i, j, s] : pairs) {
    auto& g = byRoot[uf.find(i)];
    g.similarity = std::max(g.similarity, s);
  }
  for (std::size_t i = 0; i < n; ++i) {
    auto it = byRoot.find(uf.find(i));
    if (it != byRoot.end()) it->second.members.push_back(i);
  }
  std::vector<DuplicateGroup> out;
  for (auto& [root, g] : byRoot) out.push_back(std::move(g));
  std::stable_sort(out.begin(), out.end(), [](const DuplicateGroup& a, const DuplicateGroup& b) {
    if (a.similarity != b.similarity) return a.similarity > b.similarity;
    return a.members.front() < b.members.front();
  });
  return out;
}

}  // namespace

double slugSimilarity(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return 0;
  if (a == b) return 1;
  return jaccard(bigrams(a), bigrams(b));
}

std::vector<DuplicateGroup> findDuplicateGroupsBruteForce(const std::vector<std::string>& slugs, double threshold) {
  std::vector<std::vector<std::uint32_t>> grams;
  grams.reserve(slugs.size());
  for (const auto& s : slugs) grams.push_back(bigrams(s));
  std::vector<std::tuple<std::size_t, std::size_t, double>> pairs;
  for (std::size_t i = 0; i < slugs.size(); ++i)
    for (std::size_t j = i + 1; j < slugs.size(); ++j) {
      const double s = similarityOf(slugs[i], slugs[j], grams[i], grams[j]);
      if (s >= threshold) pairs.emplace_back(i, j, s);
    }
  return collectGroups(slugs.size(), pairs);
}

std::vector<DuplicateGroup> findDuplicateGroups(const std::vector<std::string>& slugs, double threshold) {
  // At a threshold of 0 pairs without a shared bigram count too; no filter applies.
  if (threshold <= 0) return findDuplicateGroupsBruteForce(slugs, threshold);
  const std::size_t n = slugs.size();
  std::vector<std::tuple<std::size_t, std::size_t, double>> pairs;
  // Equal slugs score 1 even without bigrams (one-character slugs).
  std::unordered_map<std::string, std::vector<std::size_t>> equal;
  for (std::size_t i = 0; i < n; ++i)
    if (!slugs[i].empty()) equal[slugs[i]].push_back(i);
  for (const auto& [slug, list] : equal)
    for (std::size_t a = 0; a < list.size(); ++a)
      for (std::size_t b = a + 1; b < list.size(); ++b)
        if (1.0 >= threshold) pairs.emplace_back(list[a], list[b], 1.0);

  // Different slugs, by a prefix filter over bigram sets (each set sorted rarest bigram
  // first). Let c be the overlap of sets X and Y, |Y| <= |X|. Jaccard >= t needs
  //   c >= t·|X|, hence |Y| >= t·|X|                                  (length filter), and
  //   c >= α = t/(1+t)·(|X|+|Y|) >= 2t/(1+t)·|Y|.
  // Two sets with c >= α share a bigram within the first |X|−α+1 of X and the first
  // |Y|−α+1 of Y. Sets are visited from small to large: each probes the index with its
  // first |X|−ceil(t·|X|)+1 bigrams, then enters its first |Y|−ceil(2t/(1+t)·|Y|)+1.
  // Bigrams shared at positions i of X and j of Y, in order, bound the overlap by the
  // number found so far plus 1 + min(|X|−i−1, |Y|−j−1); a pair whose bound falls below α
  // is dropped (positional filter). The bounds are lowered by a hair before rounding up
  // so that rounding in the floating-point test can only add candidates; each remaining
  // candidate is checked exactly.
  std::vector<std::vector<std::uint32_t>> grams(n);
  std::unordered_map<std::uint32_t, std::uint32_t> freq;
  for (std::size_t i = 0; i < n; ++i) {
    if (slugs[i].empty()) continue;
    grams[i] = bigrams(slugs[i]);
    for (auto g : grams[i]) ++freq[g];
  }
  // Bigram → dense rank by rarity, so sets can be ordered and indexed by rank.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> byRarity;  // (count, bigram)
  byRarity.reserve(freq.size());
  for (const auto& [g, count] : freq) byRarity.emplace_back(count, g);
  std::sort(byRarity.begin(), byRarity.end());
  std::unordered_map<std::uint32_t, std::uint32_t> rankOf;
  rankOf.reserve(byRarity.size());
  for (std::size_t r = 0; r < byRarity.size(); ++r) rankOf.emplace(byRarity[r].second, static_cast<std::uint32_t>(r));

  std::vector<std::size_t> order;
  std::vector<std::vector<std::uint32_t>> ranked(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (grams[i].empty()) continue;
    order.push_back(i);
    ranked[i].reserve(grams[i].size());
    for (auto g : grams[i]) ranked[i].push_back(rankOf[g]);
    std::sort(ranked[i].begin(), ranked[i].end());
  }
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return grams[a].size() < grams[b].size(); });

  auto atLeast = [](double bound) { return static_cast<std::size_t>(std::max(0.0, std::ceil(bound - 1e-9))); };
  const double indexShare = 2 * threshold / (1 + threshold);
  const double pairShare = threshold / (1 + threshold);
  struct Posting {
    std::uint32_t set;
    std::uint32_t position;
  };
  std::vector<std::vector<Posting>> lists(byRarity.size());  // rank → (set, position in it)
  std::vector<std::size_t> listStart(byRarity.size(), 0);    // entries before it are too small
  constexpr std::int64_t kDropped = -1;
  std::vector<std::int64_t> found(n, 0);  // shared bigrams seen so far, or kDropped
  std::vector<std::size_t> touched;
  for (const std::size_t i : order) {
    const std::vector<std::uint32_t>& x = ranked[i];
    const std::size_t size = x.size();
    const std::size_t minSize = atLeast(threshold * static_cast<double>(size));
    const std::size_t probe = std::min(size, size - std::min(size, atLeast(threshold * static_cast<double>(size))) + 1);
    touched.clear();
    for (std::size_t k = 0; k < probe; ++k) {
      std::vector<Posting>& list = lists[x[k]];
      std::size_t& from = listStart[x[k]];
      // Sets come in growing size, so one too small now stays too small.
      while (from < list.size() && ranked[list[from].set].size() < minSize) ++from;
      for (std::size_t at = from; at < list.size(); ++at) {
        const std::size_t j = list[at].set;
        std::int64_t& count = found[j];
        if (count == kDropped) continue;
        if (count == 0) touched.push_back(j);
        const std::size_t other = ranked[j].size();
        const std::size_t alpha = atLeast(pairShare * static_cast<double>(size + other));
        const std::size_t bound = 1 + std::min(size - k - 1, other - list[at].position - 1);
        if (static_cast<std::size_t>(count) + bound >= alpha) ++count;
        else count = kDropped;
      }
    }
    for (const std::size_t j : touched) {
      if (found[j] != kDropped && slugs[j] != slugs[i]) {  // equal slugs were counted above
        const std::size_t alpha = atLeast(pairShare * static_cast<double>(size + grams[j].size()));
        const double s = jaccardIfOverlap(grams[j], grams[i], alpha);
        if (s >= threshold) pairs.emplace_back(j, i, s);
      }
      found[j] = 0;
    }
    const std::size_t indexed = std::min(size, size - std::min(size, atLeast(indexShare * static_cast<double>(size))) + 1);
    for (std::size_t k = 0; k < indexed; ++k)
      lists[x[k]].push_back(Posting{static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(k)});
  }
  return collectGroups(n, pairs);
}

Json runLint(core::Context& ctx) {
  const std::string library = libraryOf(ctx);
  auto guard = ctx.locks.lock(library);
  RecordSet set(ctx, library);
  const std::int64_t now = ctx.clock.nowMs();
  auto daysSince = [&](const Json& record) -> std::int64_t {
    std::int64_t t = 0;
    if (!core::parseIsoUtc(PageRecordView(record).updatedAt(), t)) return 0;
    const std::int64_t diff = now - t;
    return diff >= 0 ? diff / 86400000 : -((-diff + 86400000 - 1) / 86400000);
  };
  std::vector<const RecordRef*> live;
  std::unordered_map<std::string, bool> liveIds;
  std::unordered_map<std::string, bool> trashedIds;
  std::size_t totalRelations = 0, totalUnresolved = 0, totalPending = 0;
  for (const auto& r : set.all()) {
    const PageRecordView page(*r.light);
    totalRelations += page.outgoingRelations().size();
    totalUnresolved += page.unresolvedRelations().size();
    for (const auto& rel : page.outgoingRelations()) totalPending += PageRelationView(rel).status() == "pending";
    if (r.live) {
      live.push_back(&r);
      liveIds[r.id] = true;
    } else {
      trashedIds[r.id] = true;
    }
  }
  std::unordered_map<std::string, std::size_t> inbound;
  for (const auto* r : live)
    for (const auto& rel : PageRecordView(*r->light).outgoingRelations()) ++inbound[PageRelationView(rel).targetId()];

  Json orphans = Json::array(), dangling = Json::array(), stale = Json::array(), duplicates = Json::array();
  std::vector<std::pair<std::int64_t, Json>> orphanItems;
  std::vector<std::tuple<std::size_t, std::int64_t, Json>> staleItems;
  std::vector<std::pair<std::string, Json>> danglingItems;
  using page_fields::kSlug, page_fields::kTitle, page_fields::kUpdatedAt;
  for (const auto* r : live) {
    const PageRecordView rec(*r->light);
    const std::int64_t days = daysSince(*r->light);
    const std::size_t in = inbound.count(r->id) ? inbound[r->id] : 0;
    const Json updatedAt = storedOr(rec.updatedAtAsStored(), nullptr);
    if (rec.mergedFrom().empty() && rec.mergedInto().empty() && in == 0 && days >= kOrphanMinDays)
      orphanItems.emplace_back(days, Json{{"pageId", r->id}, {kSlug, rec.slug()}, {kTitle, rec.title()},
                                          {kUpdatedAt, updatedAt}, {"daysSinceUpdate", days}});
    if (in > 0 && days >= kStaleDays)
      staleItems.emplace_back(in, days, Json{{"pageId", r->id}, {kSlug, rec.slug()}, {kTitle, rec.title()},
                                             {kUpdatedAt, updatedAt}, {"inboundCount", in}, {"daysSinceUpdate", days}});
    for (const auto& rel : rec.outgoingRelations()) {
      const PageRelationView relation(rel);
      const std::string target = relation.targetId();
      if (liveIds.count(target) || trashedIds.count(target)) continue;
      danglingItems.emplace_back(rec.title(),
                                 Json{{"sourceId", r->id}, {"sourceSlug", rec.slug()}, {"sourceTitle", rec.title()},
                                      {"missingTargetId", target}, {"missingTargetSlug", relation.targetSlugOrNull()},
                                      {relation_fields::kRelationType, relation.relationTypeOrNull()},
                                      {relation_fields::kConfidence, relation.confidenceOrNull()}});
    }
  }
  std::stable_sort(orphanItems.begin(), orphanItems.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (auto& [d, item] : orphanItems) orphans.push_back(std::move(item));
  std::stable_sort(danglingItems.begin(), danglingItems.end(),
                   [](const auto& a, const auto& b) { return content::compareChinese(a.first, b.first) < 0; });
  for (auto& [t, item] : danglingItems) dangling.push_back(std::move(item));
  std::stable_sort(staleItems.begin(), staleItems.end(), [](const auto& a, const auto& b) {
    if (std::get<0>(a) != std::get<0>(b)) return std::get<0>(a) > std::get<0>(b);
    return std::get<1>(a) > std::get<1>(b);
  });
  for (auto& item : staleItems) stale.push_back(std::move(std::get<2>(item)));

  std::vector<std::string> slugs;
  slugs.reserve(live.size());
  for (const auto* r : live) slugs.push_back(PageRecordView(*r->light).slug());
  for (const auto& g : findDuplicateGroups(slugs)) {
    Json pages = Json::array();
    for (auto i : g.members)
      pages.push_back(Json{{"pageId", live[i]->id}, {kSlug, slugs[i]}, {kTitle, PageRecordView(*live[i]->light).title()}});
    duplicates.push_back(Json{{"similarity", g.similarity}, {"pages", pages}});
  }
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

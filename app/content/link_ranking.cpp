/*
 * Ranks pages as link targets for a typed query. Each page is first prepared as a LinkCandidate
 * holding its lower-cased title, slug and tags plus the title's code-point length, so
 * rankLinkCandidates can score repeated queries without lower-casing again. rankPagesForLink
 * prepares and ranks in one call. Results refer to candidates by index and are ordered by score,
 * then by shorter title, then by compareChinese on the title.
 */
#include "app/content/link_ranking.h"

#include <algorithm>

#include "app/content/collation.h"
#include "app/text/lower_case.h"
#include "app/text/trim.h"
#include "app/text/utf8.h"

namespace tessaron::content {

namespace {

// Tiers are checked from best to worst and the first match wins: exact title 100, exact slug 95,
// exact tag 90, title prefix 85, title substring 80, slug substring 65, tag substring 60,
// otherwise 0. For example, the query "rust" against the title "rust basics" scores 85, not 80.
int candidateScore(const std::string& q, const LinkCandidate& page) {
  if (page.lowerTitle == q) return 100;
  if (page.lowerSlug == q) return 95;
  for (const auto& t : page.lowerTags) {
    if (t == q) return 90;
  }
  if (page.lowerTitle.starts_with(q)) return 85;
  if (page.lowerTitle.find(q) != std::string::npos) return 80;
  if (page.lowerSlug.find(q) != std::string::npos) return 65;
  for (const auto& t : page.lowerTags) {
    if (t.find(q) != std::string::npos) return 60;
  }
  return 0;
}

}  // namespace

LinkCandidate prepareLinkCandidate(const PageRef& page) {
  LinkCandidate c;
  c.id = page.id;
  c.title = page.title;
  c.lowerTitle = text::toLowerIcu(page.title);
  c.lowerSlug = text::toLowerIcu(page.slug);
  c.lowerTags.reserve(page.tags.size());
  for (const auto& t : page.tags) c.lowerTags.push_back(text::toLowerIcu(t));
  c.titleLength = text::codePointCount(page.title);
  return c;
}

std::vector<RankedPage> rankLinkCandidates(std::string_view query, const std::vector<LinkCandidate>& candidates,
                                           std::string_view excludeId, std::size_t limit) {
  const std::string q = text::toLowerIcu(text::trim(query));
  std::vector<RankedPage> ranked;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (candidates[i].id == excludeId) continue;
    // An empty or whitespace-only query gives every page a score of 1, so order comes down to
    // title length and collation. A non-empty query drops pages that score 0. The excluded id is
    // skipped in both cases.
    const int score = q.empty() ? 1 : candidateScore(q, candidates[i]);
    if (score > 0) ranked.push_back(RankedPage{i, score});
  }
  auto before = [&](const RankedPage& a, const RankedPage& b) {
    if (a.score != b.score) return a.score > b.score;
    const auto& x = candidates[a.index];
    const auto& y = candidates[b.index];
    if (x.titleLength != y.titleLength) return x.titleLength < y.titleLength;
    return compareChinese(x.title, y.title) < 0;
  };
  // Only the first `limit` are wanted: order just those (stably, as a full sort would).
  if (ranked.size() > limit) {
    // position records each entry's place in scan order. partial_sort is not stable, so full ties
    // fall back to this position to match what the stable_sort branch would return.
    std::vector<std::size_t> position(candidates.size());
    for (std::size_t i = 0; i < ranked.size(); ++i) position[ranked[i].index] = i;
    auto stableBefore = [&](const RankedPage& a, const RankedPage& b) {
      if (before(a, b)) return true;
      if (before(b, a)) return false;
      return position[a.index] < position[b.index];
    };
    std::partial_sort(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(limit), ranked.end(), stableBefore);
    ranked.resize(limit);
  } else {
    std::stable_sort(ranked.begin(), ranked.end(), before);
  }
  return ranked;
}

std::vector<RankedPage> rankPagesForLink(std::string_view query, const std::vector<PageRef>& pages,
                                         std::string_view excludeId, std::size_t limit) {
  std::vector<LinkCandidate> candidates;
  candidates.reserve(pages.size());
  for (const auto& p : pages) candidates.push_back(prepareLinkCandidate(p));
  return rankLinkCandidates(query, candidates, excludeId, limit);
}

}  // namespace tessaron::content

#include "app/content/link_ranking.h"

#include <algorithm>

#include "app/content/collation.h"
#include "app/text/lower_case.h"
#include "app/text/trim.h"
#include "app/text/utf8.h"

namespace tessaron::content {

namespace {

int pageScore(const std::string& q, const PageRef& page) {
  const std::string title = text::toLowerIcu(page.title);
  const std::string slug = text::toLowerIcu(page.slug);
  std::vector<std::string> tags;
  for (const auto& t : page.tags) tags.push_back(text::toLowerIcu(t));
  if (title == q) return 100;
  if (slug == q) return 95;
  for (const auto& t : tags) {
    if (t == q) return 90;
  }
  if (title.starts_with(q)) return 85;
  if (title.find(q) != std::string::npos) return 80;
  if (slug.find(q) != std::string::npos) return 65;
  for (const auto& t : tags) {
    if (t.find(q) != std::string::npos) return 60;
  }
  return 0;
}

}  // namespace

std::vector<RankedPage> rankPagesForLink(std::string_view query, const std::vector<PageRef>& pages,
                                         std::string_view excludeId, std::size_t limit) {
  const std::string q = text::toLowerIcu(text::trim(query));
  std::vector<RankedPage> ranked;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    if (pages[i].id == excludeId) continue;
    const int score = q.empty() ? 1 : pageScore(q, pages[i]);
    if (score > 0) ranked.push_back(RankedPage{i, score});
  }
  std::vector<std::size_t> lengths(pages.size());
  for (const auto& r : ranked) lengths[r.index] = text::codePointCount(pages[r.index].title);
  std::stable_sort(ranked.begin(), ranked.end(), [&](const RankedPage& a, const RankedPage& b) {
    if (a.score != b.score) return a.score > b.score;
    if (lengths[a.index] != lengths[b.index]) return lengths[a.index] < lengths[b.index];
    return compareChinese(pages[a.index].title, pages[b.index].title) < 0;
  });
  if (ranked.size() > limit) ranked.resize(limit);
  return ranked;
}

}  // namespace tessaron::content

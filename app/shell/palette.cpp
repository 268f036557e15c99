/*
 * Scores how well a palette query fits a text and orders actions and page hits by that score.
 * paletteMatchScore trims and lower-cases the query, lower-cases the text, and returns the first
 * tier that holds: equal, prefix, substring, then in-order code points. rankPaletteItems takes
 * each action's best score over its title and keywords and each page's title score. It
 * stable-sorts the two groups separately and always lists every action before any page.
 */
#include "app/shell/palette.h"

#include <algorithm>

#include "app/text/lower_case.h"
#include "app/text/trim.h"
#include "app/text/utf8.h"

namespace tessaron::shell {
namespace {

// The code points of `needle` occur in `haystack` in order, not necessarily adjacent.
bool isSubsequence(const std::u32string& needle, const std::u32string& haystack) {
  // Greedy match: `i` counts the needle code points found so far. "stg" in "settings" takes s at
  // 0, t at 2 and g at 6, so i == 3 and the result is true; for "gts" only g is found, i == 1,
  // false.
  std::size_t i = 0;
  for (char32_t c : haystack) {
    if (i < needle.size() && needle[i] == c) ++i;
  }
  return i == needle.size();
}

}  // namespace

int paletteMatchScore(std::string_view query, std::string_view text) {
  const std::string q = text::toLowerSimple(text::trimWellFormed(query));
  // A blank query scores 1 rather than 0, so every action passes the `best > 0` filter and keeps
  // its given order.
  if (q.empty()) return 1;
  // Only the query is trimmed; the text is compared as is apart from case.
  const std::string t = text::toLowerSimple(text);
  if (t == q) return 100;
  if (t.starts_with(q)) return 80;
  if (t.find(q) != std::string::npos) return 60;
  // Compared as decoded code points, so a multi-byte character counts as one unit: "知图" in "知识图谱"
  // gives 40, while "谱知" gives 0.
  if (isSubsequence(text::decodeUtf8(q), text::decodeUtf8(t))) return 40;
  return 0;
}

std::vector<PaletteItem> rankPaletteItems(std::string_view query, PaletteMode mode,
                                          const std::vector<PaletteAction>& actions,
                                          const std::vector<store::SearchResult>& pages) {
  std::vector<PaletteItem> actionItems;
  if (mode == PaletteMode::Commands) {
    for (const PaletteAction& action : actions) {
      int best = paletteMatchScore(query, action.title);
      for (const std::string& keyword : action.keywords) best = std::max(best, paletteMatchScore(query, keyword));
      // Actions scoring 0 are dropped; pages are kept whatever their score.
      if (best > 0) actionItems.push_back(PaletteItem{PaletteItem::Kind::Action, best, &action, nullptr});
    }
  }
  std::vector<PaletteItem> pageItems;
  for (const store::SearchResult& page : pages)
    pageItems.push_back(PaletteItem{PaletteItem::Kind::Page, paletteMatchScore(query, page.title), nullptr, &page});
  // stable_sort keeps the given order among equal scores, which both the tests and the header's
  // tie rule depend on.
  const auto higher = [](const PaletteItem& a, const PaletteItem& b) { return a.score > b.score; };
  std::stable_sort(actionItems.begin(), actionItems.end(), higher);
  std::stable_sort(pageItems.begin(), pageItems.end(), higher);
  // Pages go after every action, even when a page scores higher than an action.
  actionItems.insert(actionItems.end(), pageItems.begin(), pageItems.end());
  return actionItems;
}

}  // namespace tessaron::shell

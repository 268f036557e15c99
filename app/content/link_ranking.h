#pragma once
// Candidate ordering for the editor's "[[" link picker. Pure; safe to call concurrently.
#include <cstddef>
#include <string_view>
#include <vector>

#include "app/content/page_ref.h"

namespace tessaron::content {

struct RankedPage {
  std::size_t index = 0;  // position in the input list
  int score = 0;
};

// A page made ready for ranking: its title, slug and tags lower-cased once, so that a
// library can be ranked for every keystroke without lower-casing it again.
struct LinkCandidate {
  std::string id;
  std::string title;  // as written: ties are ordered by it
  std::string lowerTitle;
  std::string lowerSlug;
  std::vector<std::string> lowerTags;
  std::size_t titleLength = 0;  // code points
};
LinkCandidate prepareLinkCandidate(const PageRef& page);

// rankPagesForLink over prepared pages; indexes refer to `candidates`.
std::vector<RankedPage> rankLinkCandidates(std::string_view query, const std::vector<LinkCandidate>& candidates,
                                           std::string_view excludeId, std::size_t limit = 8);

// Query trimmed and lower-cased. Empty query: every page but `excludeId` scores 1.
// Otherwise 100 title equal, 95 slug equal, 90 tag equal, 85 title starts with,
// 80 title contains, 65 slug contains, 60 tag contains; unscored pages are left out.
// Ordered by score descending, then shorter title (code points), then title in Chinese
// collation order; at most `limit`.
std::vector<RankedPage> rankPagesForLink(std::string_view query, const std::vector<PageRef>& pages,
                                         std::string_view excludeId, std::size_t limit = 8);

}  // namespace tessaron::content

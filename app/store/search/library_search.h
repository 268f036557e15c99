#pragma once
// The sidebar's search: what the library shows for a typed text, in sections.
//
// q is the text trimmed and lower-cased. While q is not blank:
// - groups: groups whose name holds q;
// - title: pages whose title holds q;
// - tag: the other pages with a tag holding q;
// - body: the body hits among the first `bodyLimit` results of the index's search for
//   q, without pages already in the title or tag section.
// Title and tag matching is a plain substring test (unlike the index's token search),
// newest `updatedAt` first. A blank text gives empty sections.
#include <cstddef>
#include <string_view>

#include "app/core/json.h"
#include "app/store/search/search_index.h"

namespace tessaron::store {

struct LibrarySearchLimits {
  // Rows returned per title and tag section (the counts are always complete).
  std::size_t listed = 200;
  std::size_t body = 20;
  // The usage event counts body hits among this many index results.
  std::size_t usageBody = 50;
};

// {query, groups:[{id, name}], titleHits:[PageHit], titleCount, tagHits:[PageHit],
//  tagCount, bodyHits:[SearchResult], usage:{queryLen, titleHits, tagHits, bodyHits}}.
// queryLen counts UTF-16 units of q, as the interface measures text.
Json searchLibrarySections(const SearchIndex& index, const Json& groups, std::string_view text,
                           const LibrarySearchLimits& limits = {});

}  // namespace tessaron::store

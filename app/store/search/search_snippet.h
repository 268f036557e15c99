#pragma once
// The body excerpt shown under a search hit, with the places of the query terms.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessaron::store {

struct Snippet {
  std::string text;
  // [start, end) code-point offsets into `text`, sorted by start (ties keep term order).
  std::vector<std::pair<std::size_t, std::size_t>> ranges;
};

// Cuts a window of the text around the first occurrence of the first term that occurs
// (30 characters either side; position 0 when none occurs), marks the cut ends with "…",
// and lists every occurrence (overlaps included) of every term inside the window.
// `terms` are lower-cased, non-empty query terms. Positions count code points.
Snippet buildSnippet(std::string_view text, const std::vector<std::string>& terms);

// The same, for callers that already hold the lower-cased text (`lower` must be
// `text::toLowerSimple(text)` of a well-formed `text`, so both have the same code-point count).
Snippet buildSnippet(std::string_view text, std::string_view lower, const std::vector<std::string>& terms);

}  // namespace tessaron::store

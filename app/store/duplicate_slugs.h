#pragma once
// Likely duplicate pages by the similarity of their slugs: groups of pages joined by
// pairs whose slugs are alike.
#include <cstddef>
#include <string>
#include <vector>

namespace tessaron::store {

inline constexpr double kDuplicateSimilarity = 0.7;

// Jaccard similarity of the sets of adjacent UTF-16 unit pairs of the lower-cased slugs;
// 1 for equal slugs, 0 when either is empty or has no pair.
double slugSimilarity(const std::string& a, const std::string& b);

struct DuplicateGroup {
  double similarity = 0;
  std::vector<std::size_t> members;  // indexes into the input, ascending
};
// Groups of slugs joined by pairs with similarity ≥ threshold (union–find), each with its
// highest pair similarity, sorted by similarity descending then first member. Finds the
// pairs through signatures that every qualifying pair shares; the result equals the
// all-pairs computation.
std::vector<DuplicateGroup> findDuplicateGroups(const std::vector<std::string>& slugs, double threshold = kDuplicateSimilarity);
// The same by comparing every pair (reference for tests and benchmarks).
std::vector<DuplicateGroup> findDuplicateGroupsBruteForce(const std::vector<std::string>& slugs,
                                                          double threshold = kDuplicateSimilarity);

}  // namespace tessaron::store

#pragma once
// The structural health check: orphans, dangling relations, stale pages and likely
// duplicate slugs, scored without the model.
#include <cstdint>
#include <string>
#include <vector>

#include "app/core/context.h"
#include "app/core/json.h"

namespace tessaron::store {

inline constexpr int kStaleDays = 90;
inline constexpr int kOrphanMinDays = 14;
inline constexpr double kDuplicateSimilarity = 0.7;

// Jaccard similarity of the sets of adjacent UTF-16 unit pairs of the lower-cased slugs;
// 1 for equal slugs, 0 when either is empty or has no pair.
double slugSimilarity(const std::string& a, const std::string& b);

struct LintPage {
  std::string id;
  std::string slug;
  std::string title;
};
struct DuplicateGroup {
  double similarity = 0;
  std::vector<std::size_t> members;  // indexes into the input, ascending
};
// Groups of pages joined by pairs with similarity ≥ threshold (union–find), each with its
// highest pair similarity, sorted by similarity descending then first member. Uses a
// prefix-filtered candidate search; the result equals the all-pairs computation.
std::vector<DuplicateGroup> findDuplicateGroups(const std::vector<std::string>& slugs, double threshold = kDuplicateSimilarity);
// The same by comparing every pair (reference for tests and benchmarks).
std::vector<DuplicateGroup> findDuplicateGroupsBruteForce(const std::vector<std::string>& slugs,
                                                          double threshold = kDuplicateSimilarity);

// → LintReport
Json runLint(core::Context& ctx);

}  // namespace tessaron::store

#include "app/store/overlap_sketch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <random>
#include <set>
#include <vector>

namespace tessaron::store {
namespace {

std::vector<std::uint32_t> randomSet(std::mt19937& rng, std::size_t size, std::uint32_t universe) {
  std::set<std::uint32_t> values;
  while (values.size() < size) values.insert(static_cast<std::uint32_t>(rng() % universe));
  return {values.begin(), values.end()};
}

std::size_t overlap(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
  std::vector<std::uint32_t> common;
  std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(common));
  return common.size();
}

// The duplicate search is exact only if no sketch ever bounds an overlap below its true
// size: small universes force shared and crowded buckets (past the count planes), large
// ones spread the values out.
TEST(OverlapSketch, NeverBoundsBelowTheOverlap) {
  const struct {
    std::uint32_t universe;
    std::size_t maxSize;
  } cases[] = {{40, 40}, {300, 80}, {5000, 200}, {1u << 30, 70}};
  std::mt19937 rng(11);
  for (const auto& c : cases) {
    for (int round = 0; round < 400; ++round) {
      const auto a = randomSet(rng, rng() % (c.maxSize + 1), c.universe);
      const auto b = randomSet(rng, rng() % (c.maxSize + 1), c.universe);
      const std::size_t exact = overlap(a, b);
      EXPECT_GE(PresenceSketch(a).bound(PresenceSketch(b)), exact) << "universe " << c.universe;
      EXPECT_TRUE(CountSketch(a).mayReach(CountSketch(b), exact)) << "universe " << c.universe;
      // A set against itself or a near copy: every shared bucket is tight.
      auto near = a;
      if (!near.empty()) near.erase(near.begin() + static_cast<std::ptrdiff_t>(rng() % near.size()));
      EXPECT_GE(PresenceSketch(a).bound(PresenceSketch(a)), a.size()) << "universe " << c.universe;
      EXPECT_GE(PresenceSketch(near).bound(PresenceSketch(a)), near.size()) << "universe " << c.universe;
      EXPECT_TRUE(CountSketch(a).mayReach(CountSketch(a), a.size())) << "universe " << c.universe;
      EXPECT_TRUE(CountSketch(a).mayReach(CountSketch(near), near.size())) << "universe " << c.universe;
    }
  }
}

// And they are worth having: sets of slug size sharing a third of their values are
// mostly told apart from the overlap a duplicate needs.
TEST(OverlapSketch, RuleOutMostPairsThatShareLittle) {
  std::mt19937 rng(5);
  int presenceKept = 0, countKept = 0;
  for (int round = 0; round < 1000; ++round) {
    auto shared = randomSet(rng, 10, 1u << 20);
    auto a = randomSet(rng, 20, 1u << 20);
    auto b = randomSet(rng, 20, 1u << 20);
    a.insert(a.end(), shared.begin(), shared.end());
    b.insert(b.end(), shared.begin(), shared.end());
    const std::size_t needed = 25;  // a Jaccard of 0.7 between sets of 30
    presenceKept += PresenceSketch(a).bound(PresenceSketch(b)) >= needed;
    countKept += CountSketch(a).mayReach(CountSketch(b), needed);
  }
  EXPECT_LT(presenceKept, 50);
  EXPECT_LT(countKept, 10);
}

}  // namespace
}  // namespace tessaron::store

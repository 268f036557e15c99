#include "app/store/duplicate_slugs.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <numeric>
#include <tuple>
#include <unordered_map>

#include "app/store/overlap_sketch.h"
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
  // so that rounding in the floating-point test can only add candidates.
  // Slug bigrams come from a small alphabet, so a set meets hundreds of others that
  // share one of its rarer bigrams by chance, and these meetings grow with the square of
  // the library. Each pair is therefore tested against overlap bounds from bucket counts
  // (overlap_sketch.h) — the small sketch at its first meeting, ending it for most, the
  // finer one before the exact check. A first shared bigram too late in X for sets of
  // |Y| leaves too little to reach α; lists grow by size, so the scan of a list ends there.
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

  // The sets with bigrams get slots in the order of their slugs: slugs sharing a
  // beginning, which meet most often below, then sit side by side in memory.
  std::vector<std::size_t> bySlot;
  for (std::size_t i = 0; i < n; ++i)
    if (!grams[i].empty()) bySlot.push_back(i);
  std::sort(bySlot.begin(), bySlot.end(), [&](std::size_t a, std::size_t b) { return slugs[a] < slugs[b]; });
  const std::size_t slots = bySlot.size();
  std::vector<std::vector<std::uint32_t>> ranked(slots);
  std::vector<CountSketch> sketches(slots);
  std::vector<PresenceSketch> presence(slots);
  std::vector<std::uint32_t> sizes(slots);
  std::size_t largest = 0;
  for (std::size_t k = 0; k < slots; ++k) {
    const std::vector<std::uint32_t>& g = grams[bySlot[k]];
    ranked[k].reserve(g.size());
    for (auto gram : g) ranked[k].push_back(rankOf[gram]);
    std::sort(ranked[k].begin(), ranked[k].end());
    sketches[k] = CountSketch(g);
    presence[k] = PresenceSketch(g);
    sizes[k] = static_cast<std::uint32_t>(g.size());
    largest = std::max(largest, g.size());
  }
  // Smallest first; equal sizes in input order.
  std::vector<std::uint32_t> order(slots);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    return sizes[a] != sizes[b] ? sizes[a] < sizes[b] : bySlot[a] < bySlot[b];
  });

  auto atLeast = [](double bound) { return static_cast<std::size_t>(std::max(0.0, std::ceil(bound - 1e-9))); };
  const double indexShare = 2 * threshold / (1 + threshold);
  const double pairShare = threshold / (1 + threshold);
  std::vector<std::uint32_t> alphaOf(2 * largest + 1);  // α by |X|+|Y|
  for (std::size_t sum = 0; sum < alphaOf.size(); ++sum)
    alphaOf[sum] = static_cast<std::uint32_t>(atLeast(pairShare * static_cast<double>(sum)));
  struct Posting {
    std::uint32_t slot;
    std::uint32_t position;
    std::uint32_t size;       // of the set, and
    PresenceSketch presence;  // its sketch, so scanning a list does not visit every set
  };
  std::vector<std::vector<Posting>> lists(byRarity.size());  // rank → (slot, position in it, size)
  std::vector<std::size_t> listStart(byRarity.size(), 0);    // entries before it are too small
  constexpr std::int32_t kDropped = -1;
  std::vector<std::int32_t> found(slots, 0);  // shared bigrams seen so far, or kDropped
  std::vector<std::uint32_t> touched;
  for (const std::uint32_t at : order) {
    const std::vector<std::uint32_t>& x = ranked[at];
    const std::size_t size = x.size();
    const std::size_t minSize = atLeast(threshold * static_cast<double>(size));
    const std::size_t probe = std::min(size, size - std::min(size, minSize) + 1);
    touched.clear();
    for (std::size_t k = 0; k < probe; ++k) {
      std::vector<Posting>& list = lists[x[k]];
      std::size_t& from = listStart[x[k]];
      // Sets come in growing size, so one too small now stays too small.
      while (from < list.size() && list[from].size < minSize) ++from;
      const std::size_t rest = size - k - 1;
      for (std::size_t e = from; e < list.size(); ++e) {
        const Posting& posting = list[e];
        // A first shared bigram this late leaves too little of X for sets this large
        // (α grows with |Y|); larger ones follow, and later positions leave even less.
        // Sets met before need no more counting: nothing after this can drop them.
        if (rest + 1 < alphaOf[size + posting.size]) break;
        std::int32_t& count = found[posting.slot];
        if (count == kDropped) continue;
        const std::size_t alpha = alphaOf[size + posting.size];
        if (count == 0) {
          touched.push_back(posting.slot);
          if (presence[at].bound(posting.presence) < alpha) {
            count = kDropped;
            continue;
          }
        }
        const std::size_t bound = 1 + std::min(rest, static_cast<std::size_t>(posting.size - posting.position - 1));
        if (static_cast<std::size_t>(count) + bound >= alpha) ++count;
        else count = kDropped;
      }
    }
    const std::size_t i = bySlot[at];
    for (const std::uint32_t other : touched) {
      const std::size_t alpha = alphaOf[size + sizes[other]];
      const std::size_t j = bySlot[other];
      // Equal slugs were counted above.
      if (found[other] != kDropped && sketches[at].mayReach(sketches[other], alpha) && slugs[j] != slugs[i]) {
        const double s = jaccardIfOverlap(grams[j], grams[i], alpha);
        if (s >= threshold) pairs.emplace_back(j, i, s);
      }
      found[other] = 0;
    }
    const std::size_t indexed = std::min(size, size - std::min(size, atLeast(indexShare * static_cast<double>(size))) + 1);
    for (std::size_t k = 0; k < indexed; ++k)
      lists[x[k]].push_back(Posting{at, static_cast<std::uint32_t>(k), static_cast<std::uint32_t>(size), presence[at]});
  }
  return collectGroups(n, pairs);
}

}  // namespace tessaron::store

#pragma once
// Upper bounds of the overlap of two sets of 32-bit values (bigrams) from small
// summaries: cheap tests that rule most pairs out before their sets are compared.
// Both bound by the sum over hash buckets of the smaller of the two sets' counts, which
// is never below the overlap (each common value lies in one bucket of both).
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessaron::store {

namespace overlap_detail {
// Bits set in both words of each pair, summed. Counted by halves, pairs and nibbles
// before one multiplication sums the bytes: no processor instruction is assumed.
template <std::size_t N>
std::size_t commonBits(const std::array<std::uint64_t, N>& a, const std::array<std::uint64_t, N>& b) {
  static_assert(N <= 31, "byte counts must not overflow");
  std::uint64_t bytes = 0;
  for (std::size_t w = 0; w < N; ++w) {
    std::uint64_t v = a[w] & b[w];
    v -= (v >> 1) & 0x5555555555555555ull;
    v = (v & 0x3333333333333333ull) + ((v >> 2) & 0x3333333333333333ull);
    bytes += (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Full;  // each byte at most 8 per word
  }
  return static_cast<std::size_t>((bytes * 0x0101010101010101ull) >> 56);
}

inline std::size_t bucketOf(std::uint32_t value, int bits) {
  return static_cast<std::size_t>((value * 0x9E3779B97F4A7C15ull) >> (64 - bits));
}
}  // namespace overlap_detail

// 128 buckets as presence bits, plus how many values share a bucket with an earlier one
// ("extra"). Each bucket both sets hold contributes min(count) <= 1 + min(count − 1), so
// the overlap is at most the common buckets plus the smaller extra. Small enough to
// travel with every index entry, so a scan tests it without visiting the set.
class PresenceSketch {
 public:
  PresenceSketch() = default;
  explicit PresenceSketch(const std::vector<std::uint32_t>& values) {
    for (const std::uint32_t value : values) {
      const std::size_t bucket = overlap_detail::bucketOf(value, 7);
      std::uint64_t& word = bits_[bucket / 64];
      const std::uint64_t bit = std::uint64_t{1} << (bucket % 64);
      if (word & bit) ++extra_;
      word |= bit;
    }
  }
  std::size_t bound(const PresenceSketch& other) const {
    return overlap_detail::commonBits(bits_, other.bits_) + std::min(extra_, other.extra_);
  }

 private:
  std::array<std::uint64_t, 2> bits_{};
  std::uint32_t extra_ = 0;
};

// 256 buckets with their counts.
// Kept as bit planes (buckets holding at least 1, 2, 3 and 4 bigrams), that sum is the
// sum of the planes' common bits. Where only one set holds more than four in a bucket
// the planes still count the smaller number; when both sets hold more than four
// somewhere, no bound is computed and the pair is admitted.
class CountSketch {
 public:
  CountSketch() = default;
  explicit CountSketch(const std::vector<std::uint32_t>& values) {
    std::array<std::uint8_t, kBuckets> count{};
    for (const std::uint32_t g : values) {
      const std::size_t bucket = overlap_detail::bucketOf(g, 8);
      if (count[bucket] < kLevels) {
        planes_[count[bucket]][bucket / 64] |= std::uint64_t{1} << (bucket % 64);
        ++count[bucket];
      } else {
        overflow_ = true;
      }
    }
    for (std::size_t level = 1; level < kLevels; ++level) upper_ += overlap_detail::commonBits(planes_[level], planes_[level]);
  }

  // Whether the bound reaches `needed`. Most pairs fail on the first plane alone: the
  // deeper ones can add at most what either set holds there.
  bool mayReach(const CountSketch& other, std::size_t needed) const {
    if (overflow_ && other.overflow_) return true;
    std::size_t bound = overlap_detail::commonBits(planes_[0], other.planes_[0]);
    if (bound + std::min(upper_, other.upper_) < needed) return false;
    for (std::size_t level = 1; level < kLevels; ++level) bound += overlap_detail::commonBits(planes_[level], other.planes_[level]);
    return bound >= needed;
  }

 private:
  static constexpr std::size_t kBuckets = 256, kWords = kBuckets / 64, kLevels = 4;
  using Plane = std::array<std::uint64_t, kWords>;

  std::array<Plane, kLevels> planes_{};
  std::size_t upper_ = 0;  // bits of the planes past the first
  bool overflow_ = false;  // some bucket holds more than kLevels bigrams
};

}  // namespace tessaron::store

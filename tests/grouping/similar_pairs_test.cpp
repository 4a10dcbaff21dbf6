/*
 * Checks that `similar_pairs_compact` gives, for each kernel name, exactly the pairs a brute-force
 * double loop gives, in the same order. It also checks that `similar_pairs` on optional hashes
 * leaves absent hashes out while still reporting the original record indices.
 */
#include "grouping/similar_pairs.h"

#include <gtest/gtest.h>

#include <bit>
#include <random>

namespace tavrek {
namespace {

// Pairs come ordered by i, then j, and a pair counts when the popcount of the XOR is at most the
// threshold.
std::vector<IndexPair> reference_pairs(const std::vector<std::uint64_t>& h, std::uint32_t threshold) {
  std::vector<IndexPair> out;
  for (std::uint32_t i = 0; i < h.size(); ++i) {
    for (std::uint32_t j = i + 1; j < h.size(); ++j) {
      if (static_cast<std::uint32_t>(std::popcount(h[i] ^ h[j])) <= threshold) out.emplace_back(i, j);
    }
  }
  return out;
}

// Random hashes with near copies planted at random distances, so that every
// threshold finds some pairs and tails of every length are exercised.
std::vector<std::uint64_t> planted(std::size_t n, std::mt19937_64& rng) {
  std::vector<std::uint64_t> h(n);
  for (auto& v : h) v = rng();
  for (std::size_t k = 0; k < n / 3; ++k) {
    const std::size_t from = rng() % n, to = rng() % n;
    std::uint64_t v = h[from];
    // Between 0 and 11 flips; a repeated bit position cancels itself, so the real distance can be
    // smaller.
    const unsigned bits = static_cast<unsigned>(rng() % 12);
    for (unsigned b = 0; b < bits; ++b) v ^= std::uint64_t{1} << (rng() % 64);
    h[to] = v;
  }
  return h;
}

TEST(SimilarPairs, EveryKernelListsExactlyTheReferencePairsInOrder) {
  std::mt19937_64 rng(42);
  // Sizes 0 and 1 give no pairs; the others straddle multiples of 8, 16 and 64.
  const std::size_t sizes[] = {0, 1, 2, 3, 7, 8, 9, 15, 16, 17, 63, 64, 65, 71, 130, 517};
  // Thresholds of 64 and 1000 include every pair.
  const std::uint32_t thresholds[] = {0, 3, 6, 16, 63, 64, 1000};
  for (std::size_t n : sizes) {
    const auto h = planted(n, rng);
    for (std::uint32_t t : thresholds) {
      const auto want = reference_pairs(h, t);
      for (const char* kernel : {"scalar", "avx2", "avx512"}) {
        EXPECT_EQ(similar_pairs_compact(h, t, kernel), want) << kernel << " n=" << n << " t=" << t;
      }
    }
  }
}

TEST(SimilarPairs, AbsentHashesTakePartInNoPairAndIndicesStayRecordIndices) {
  const std::vector<std::optional<std::uint64_t>> ph = {5, std::nullopt, 5, std::nullopt, 4};
  // 5 and 4 differ in one bit, and the pairs name records 0, 2 and 4 rather than positions in a
  // compacted list.
  EXPECT_EQ(similar_pairs(ph, 1), (std::vector<IndexPair>{{0, 2}, {0, 4}, {2, 4}}));
  EXPECT_EQ(similar_pairs(ph, 0), (std::vector<IndexPair>{{0, 2}}));
}

}  // namespace
}  // namespace tavrek

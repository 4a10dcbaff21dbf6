// The all-pairs search for look-alike photos: every pair (i, j), i < j, of present
// difference hashes whose Hamming distance is at most the threshold. Exhaustive by
// design (no index, no early exit); fast through a compact hash array, vector XOR
// and population count chosen at run time, and the rows spread over oneTBB.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace tavrek {

using IndexPair = std::pair<std::uint32_t, std::uint32_t>;

// Qualifying pairs of `phashes` (absent entries take part in none), ordered by i,
// then j, exactly as one thread testing them in that order would list them.
std::vector<IndexPair> similar_pairs(std::span<const std::optional<std::uint64_t>> phashes,
                                     std::uint32_t threshold);

// The search over a compact array with one kernel picked by name ("scalar",
// "avx2", "avx512"); the unavailable ones fall back to the best available. For
// tests and the bench, which compare the kernels against one another.
std::vector<IndexPair> similar_pairs_compact(std::span<const std::uint64_t> hashes, std::uint32_t threshold,
                                             const char* kernel = nullptr);

// The kernel that `similar_pairs` uses on this processor.
const char* similar_pairs_kernel();

}  // namespace tavrek

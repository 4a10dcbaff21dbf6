#include "grouping/similar_pairs.h"

#include <immintrin.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace tavrek {
namespace {

// Rows are tested in groups of this many against one load of eight columns, so
// each column vector is read once per group instead of once per row.
constexpr std::size_t kGroupRows = 8;
// Rows handed to one pool task; a multiple of kGroupRows. Early rows carry more
// columns than late ones; small tasks let the pool even that out.
constexpr std::size_t kTaskRows = 64;

using RowHits = std::array<std::vector<std::uint32_t>, kGroupRows>;

// Tests rows [i0, i0 + rows) against columns [c, m), c >= i0 + rows, appending
// each qualifying column to its row's list in ascending order.
using RectKernel = void (*)(const std::uint64_t* h, std::size_t i0, std::size_t rows, std::size_t c,
                            std::size_t m, std::uint64_t thr, RowHits& hits);

inline unsigned popcount64(std::uint64_t v) { return static_cast<unsigned>(__builtin_popcountll(v)); }

// Re-tests one block of columns row by row after a vector test said that some
// row has a hit there. Hits are rare, so this path stays simple.
inline void collect_block(const std::uint64_t* h, std::size_t i0, std::size_t rows, std::size_t j,
                          std::size_t count, std::uint64_t thr, RowHits& hits) {
  for (std::size_t r = 0; r < rows; ++r) {
    const std::uint64_t a = h[i0 + r];
    for (std::size_t k = 0; k < count; ++k) {
      if (popcount64(a ^ h[j + k]) <= thr) hits[r].push_back(static_cast<std::uint32_t>(j + k));
    }
  }
}

void rect_scalar(const std::uint64_t* h, std::size_t i0, std::size_t rows, std::size_t c, std::size_t m,
                 std::uint64_t thr, RowHits& hits) {
  for (std::size_t r = 0; r < rows; ++r) {
    const std::uint64_t a = h[i0 + r];
    for (std::size_t j = c; j < m; ++j) {
      if (popcount64(a ^ h[j]) <= thr) hits[r].push_back(static_cast<std::uint32_t>(j));
    }
  }
}

__attribute__((target("avx2"))) inline __m256i popcount_avx2(__m256i v) {
  const __m256i lut = _mm256_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4,
                                       0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4);
  const __m256i low = _mm256_set1_epi8(0x0f);
  const __m256i lo = _mm256_and_si256(v, low);
  const __m256i hi = _mm256_and_si256(_mm256_srli_epi16(v, 4), low);
  const __m256i bytes = _mm256_add_epi8(_mm256_shuffle_epi8(lut, lo), _mm256_shuffle_epi8(lut, hi));
  return _mm256_sad_epu8(bytes, _mm256_setzero_si256());
}

__attribute__((target("avx2"))) inline __m256i distance_avx2(__m256i v, __m256i row) {
  return popcount_avx2(_mm256_xor_si256(v, row));
}

__attribute__((target("avx2"))) void rect_avx2(const std::uint64_t* h, std::size_t i0, std::size_t rows,
                                               std::size_t c, std::size_t m, std::uint64_t thr,
                                               RowHits& hits) {
  // Missing rows of a short group repeat row 0: they can only signal hits that
  // row 0 has anyway, and the re-test looks at the real rows alone.
  __m256i row[kGroupRows];
  for (std::size_t r = 0; r < kGroupRows; ++r) {
    row[r] = _mm256_set1_epi64x(static_cast<long long>(h[i0 + (r < rows ? r : 0)]));
  }
  // Counts are at most 64, so each lane's high half is zero and 32-bit min and
  // compare are exact; `limit` holds thr + 1 in the low halves only.
  const __m256i limit = _mm256_set1_epi64x(static_cast<long long>(thr + 1));
  std::size_t j = c;
  for (; j + 4 <= m; j += 4) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h + j));
    const __m256i a = _mm256_min_epu32(distance_avx2(v, row[0]), distance_avx2(v, row[1]));
    const __m256i b = _mm256_min_epu32(distance_avx2(v, row[2]), distance_avx2(v, row[3]));
    const __m256i e = _mm256_min_epu32(distance_avx2(v, row[4]), distance_avx2(v, row[5]));
    const __m256i f = _mm256_min_epu32(distance_avx2(v, row[6]), distance_avx2(v, row[7]));
    const __m256i lowest = _mm256_min_epu32(_mm256_min_epu32(a, b), _mm256_min_epu32(e, f));
    if (_mm256_movemask_epi8(_mm256_cmpgt_epi32(limit, lowest))) [[unlikely]] {
      collect_block(h, i0, rows, j, 4, thr, hits);
    }
  }
  if (j < m) collect_block(h, i0, rows, j, m - j, thr, hits);
}

#define TAVREK_AVX512 __attribute__((target("avx512f,avx512vpopcntdq")))

TAVREK_AVX512 inline __m512i distance(__m512i v, __m512i row) { return _mm512_popcnt_epi64(_mm512_xor_si512(v, row)); }

// The masked min: GCC 12 flags the plain one's undefined pass-through lanes.
TAVREK_AVX512 inline __m512i min_u64(__m512i a, __m512i b) { return _mm512_mask_min_epu64(a, 0xff, a, b); }

// The smallest distance of each column to the eight rows, reduced as a tree so
// the eight counts do not wait on one another.
TAVREK_AVX512 inline __m512i lowest_distance(__m512i v, const __m512i (&row)[kGroupRows]) {
  const __m512i a = min_u64(distance(v, row[0]), distance(v, row[1]));
  const __m512i b = min_u64(distance(v, row[2]), distance(v, row[3]));
  const __m512i c = min_u64(distance(v, row[4]), distance(v, row[5]));
  const __m512i d = min_u64(distance(v, row[6]), distance(v, row[7]));
  return min_u64(min_u64(a, b), min_u64(c, d));
}

TAVREK_AVX512 void rect_avx512(const std::uint64_t* h, std::size_t i0, std::size_t rows, std::size_t c,
                               std::size_t m, std::uint64_t thr, RowHits& hits) {
  static_assert(kGroupRows == 8);
  __m512i row[kGroupRows];
  for (std::size_t r = 0; r < kGroupRows; ++r) {
    row[r] = _mm512_set1_epi64(static_cast<long long>(h[i0 + (r < rows ? r : 0)]));
  }
  const __m512i limit = _mm512_set1_epi64(static_cast<long long>(thr));
  std::size_t j = c;
  // Two column vectors a turn: independent work for the pipelines, one branch.
  for (; j + 16 <= m; j += 16) {
    const __m512i lo = lowest_distance(_mm512_loadu_si512(h + j), row);
    const __m512i hi = lowest_distance(_mm512_loadu_si512(h + j + 8), row);
    if (_mm512_cmple_epu64_mask(min_u64(lo, hi), limit)) [[unlikely]] {
      collect_block(h, i0, rows, j, 16, thr, hits);
    }
  }
  for (; j + 8 <= m; j += 8) {
    if (_mm512_cmple_epu64_mask(lowest_distance(_mm512_loadu_si512(h + j), row), limit)) [[unlikely]] {
      collect_block(h, i0, rows, j, 8, thr, hits);
    }
  }
  if (j < m) {
    const auto lanes = static_cast<__mmask8>((1u << (m - j)) - 1);
    const __m512i v = _mm512_maskz_loadu_epi64(lanes, h + j);
    if (_mm512_mask_cmple_epu64_mask(lanes, lowest_distance(v, row), limit)) {
      collect_block(h, i0, rows, j, m - j, thr, hits);
    }
  }
}

#undef TAVREK_AVX512

struct Kernel {
  const char* name;
  RectKernel rect;
};

bool has_avx512() {
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vpopcntdq");
}
bool has_avx2() { return __builtin_cpu_supports("avx2"); }

Kernel best_kernel() {
  if (has_avx512()) return {"avx512", rect_avx512};
  if (has_avx2()) return {"avx2", rect_avx2};
  return {"scalar", rect_scalar};
}

Kernel kernel_named(const char* name) {
  if (name && std::strcmp(name, "scalar") == 0) return {"scalar", rect_scalar};
  if (name && std::strcmp(name, "avx2") == 0 && has_avx2()) return {"avx2", rect_avx2};
  if (name && std::strcmp(name, "avx512") == 0 && has_avx512()) return {"avx512", rect_avx512};
  return best_kernel();
}

// One task: rows [begin, end) against every later column, in row-then-column order.
void search_rows(const std::uint64_t* h, std::size_t m, std::size_t begin, std::size_t end,
                 std::uint64_t thr, RectKernel rect, std::vector<IndexPair>& out) {
  RowHits hits;
  for (std::size_t i0 = begin; i0 < end; i0 += kGroupRows) {
    const std::size_t rows = std::min(kGroupRows, end - i0);
    for (auto& v : hits) v.clear();
    // The triangle inside the group first: these columns precede the rectangle's.
    const std::size_t c = std::min(i0 + rows, m);
    for (std::size_t r = 0; r < rows; ++r) {
      for (std::size_t j = i0 + r + 1; j < c; ++j) {
        if (popcount64(h[i0 + r] ^ h[j]) <= thr) hits[r].push_back(static_cast<std::uint32_t>(j));
      }
    }
    if (c < m) rect(h, i0, rows, c, m, thr, hits);
    for (std::size_t r = 0; r < rows; ++r) {
      for (std::uint32_t j : hits[r]) out.emplace_back(static_cast<std::uint32_t>(i0 + r), j);
    }
  }
}

}  // namespace

const char* similar_pairs_kernel() { return best_kernel().name; }

std::vector<IndexPair> similar_pairs_compact(std::span<const std::uint64_t> hashes, std::uint32_t threshold,
                                             const char* kernel) {
  const std::size_t m = hashes.size();
  if (m < 2) return {};
  // A distance never exceeds 64, so any larger threshold behaves as 64.
  const std::uint64_t thr = std::min<std::uint64_t>(threshold, 64);
  const RectKernel rect = kernel_named(kernel).rect;
  const std::size_t tasks = (m + kTaskRows - 1) / kTaskRows;
  std::vector<std::vector<IndexPair>> pieces(tasks);
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, tasks, 1), [&](const tbb::blocked_range<std::size_t>& r) {
    for (std::size_t t = r.begin(); t != r.end(); ++t) {
      search_rows(hashes.data(), m, t * kTaskRows, std::min(m, (t + 1) * kTaskRows), thr, rect, pieces[t]);
    }
  });
  // Joined in ascending row order: the same list a single thread would make.
  std::size_t total = 0;
  for (const auto& p : pieces) total += p.size();
  std::vector<IndexPair> pairs;
  pairs.reserve(total);
  for (const auto& p : pieces) pairs.insert(pairs.end(), p.begin(), p.end());
  return pairs;
}

std::vector<IndexPair> similar_pairs(std::span<const std::optional<std::uint64_t>> phashes,
                                     std::uint32_t threshold) {
  // Absent hashes take part in no pair: leave them out of the compact array and
  // map positions back afterwards. The map is increasing, so order is kept.
  std::vector<std::uint64_t> compact;
  std::vector<std::uint32_t> index;
  compact.reserve(phashes.size());
  for (std::size_t i = 0; i < phashes.size(); ++i) {
    if (phashes[i]) {
      compact.push_back(*phashes[i]);
      index.push_back(static_cast<std::uint32_t>(i));
    }
  }
  std::vector<IndexPair> pairs = similar_pairs_compact(compact, threshold);
  if (compact.size() != phashes.size()) {
    for (auto& [a, b] : pairs) {
      a = index[a];
      b = index[b];
    }
  }
  return pairs;
}

}  // namespace tavrek

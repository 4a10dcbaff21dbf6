/*
 * Per-row kernels for the weighted accumulation used in resizing and for RGB-to-luma conversion.
 * Each kernel has a plain loop and an AVX2 loop, and the public entry point picks one through a
 * CPU check made once. The AVX2 loops cover whole blocks of 16 or 8 elements and pass the tail to
 * the plain loop. Plain luma looks up the three weight·v/255 products in a table; the AVX2 form
 * does the same divide and multiply in each lane. Both sum R, G and B in that order, scale by 255
 * and round half up.
 */
#include "image/row_kernels.h"

#include <immintrin.h>

#include <array>

#include "image/sample_rounding.h"

namespace tavrek {
namespace {

// The luminance row of the RGB-to-XYZ matrix of the Rec. 709 primaries with the
// D65 white point at x 0.31272, y 0.32903.
constexpr float kWeightR = 0.21264781339136443f;
constexpr float kWeightG = 0.7151791475336148f;
constexpr float kWeightB = 0.07217303907502076f;

// term[c][v] = weight_c * (v / 255): the products the per-pixel formula makes,
// looked up instead of recomputed.
struct LumaTerms {
  // Three rows of 256 floats, filled once, one row per colour weight.
  std::array<std::array<float, 256>, 3> term;
  LumaTerms() {
    const float w[3] = {kWeightR, kWeightG, kWeightB};
    for (int c = 0; c < 3; ++c) {
      for (int v = 0; v < 256; ++v) term[c][v] = w[c] * (static_cast<float>(v) / 255.0f);
    }
  }
};

const LumaTerms& luma_terms() {
  // A function-local static, built on first use; C++ runs its initialisation once even with
  // concurrent callers.
  static const LumaTerms t;
  return t;
}

std::uint8_t luma(const LumaTerms& t, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return round_to_sample(255.0f * (t.term[0][r] + t.term[1][g] + t.term[2][b]));
}

bool has_avx2() {
  // The CPU is checked only on the first call; later calls return the cached answer.
  static const bool yes = __builtin_cpu_supports("avx2");
  return yes;
}

// Lets single functions use AVX2 instructions in a file that is not built for AVX2; they are
// reached only after has_avx2 returns true.
#define TAVREK_AVX2 __attribute__((target("avx2")))

TAVREK_AVX2 void add_weighted_row_avx2(float* acc, const std::uint8_t* src, std::size_t n, float w) {
  const __m256 wv = _mm256_set1_ps(w);
  std::size_t i = 0;
  // Sixteen bytes per step: the low eight are widened to eight floats, and the high eight are
  // shifted down by 8 bytes and widened the same way. With n = 37, two steps cover 32 bytes and
  // the plain loop does the last 5.
  for (; i + 16 <= n; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m256 lo = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(bytes));
    const __m256 hi = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_srli_si128(bytes, 8)));
    // A separate multiply and add, matching the plain loop's w * src[i] then +=.
    _mm256_storeu_ps(acc + i, _mm256_add_ps(_mm256_loadu_ps(acc + i), _mm256_mul_ps(wv, lo)));
    _mm256_storeu_ps(acc + i + 8, _mm256_add_ps(_mm256_loadu_ps(acc + i + 8), _mm256_mul_ps(wv, hi)));
  }
  add_weighted_row_plain(acc + i, src + i, n - i, w);
}

// round_to_sample on eight lanes: max/min hold NaN and negatives to 0 and the
// top to 255, then truncation plus one where the exact fraction is ≥ 0.5.
TAVREK_AVX2 __m256i round_to_samples(__m256 v) {
  v = _mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), _mm256_set1_ps(255.0f));
  const __m256i whole = _mm256_cvttps_epi32(v);
  const __m256 frac = _mm256_sub_ps(v, _mm256_cvtepi32_ps(whole));
  // Example: v = 12.5 gives whole 12 and frac 0.5; the compare sets up to -1, and whole - up is
  // 13.
  const __m256i up = _mm256_castps_si256(_mm256_cmp_ps(frac, _mm256_set1_ps(0.5f), _CMP_GE_OQ));
  return _mm256_sub_epi32(whole, up);  // up is -1 where set
}

TAVREK_AVX2 __m256 luma_term(__m256i v, float weight) {
  // Divides by 255, then multiplies by the weight, the same two steps that fill the lookup table.
  const __m256 q = _mm256_div_ps(_mm256_cvtepi32_ps(v), _mm256_set1_ps(255.0f));
  return _mm256_mul_ps(_mm256_set1_ps(weight), q);
}

// Picks sample `c` of each of four pixels `step` bytes apart into 32-bit lanes.
TAVREK_AVX2 __m256i sample_mask(char c, char step) {
  // Index -1 has its high bit set, so the byte shuffle writes 0 there, leaving each picked sample
  // zero-extended in its 32-bit lane. For c = 1 and step 3 the picked bytes are 1, 4, 7 and 10:
  // the G of four pixels. The byte shuffle works within each 128-bit half, so both halves use the
  // same mask.
  const char z = -1;
  const char s1 = static_cast<char>(step + c), s2 = static_cast<char>(2 * step + c),
             s3 = static_cast<char>(3 * step + c);
  return _mm256_setr_epi8(c, z, z, z, s1, z, z, z, s2, z, z, z, s3, z, z, z,  //
                          c, z, z, z, s1, z, z, z, s2, z, z, z, s3, z, z, z);
}

// Luma of eight pixels whose samples sit in 32-bit lanes, stored as eight bytes.
TAVREK_AVX2 void store_grey(std::uint8_t* dst, __m256i r8, __m256i g8, __m256i b8) {
  const __m256 r = luma_term(r8, kWeightR);
  const __m256 g = luma_term(g8, kWeightG);
  const __m256 b = luma_term(b8, kWeightB);
  const __m256 y = _mm256_mul_ps(_mm256_set1_ps(255.0f), _mm256_add_ps(_mm256_add_ps(r, g), b));
  // The two packs narrow 32 to 16 to 8 bits within each 128-bit half, leaving pixels 0–3 in the
  // first four bytes of the low half and pixels 4–7 in the high half. The 32-bit unpack joins
  // these into eight consecutive bytes.
  const __m256i words = _mm256_packus_epi32(round_to_samples(y), _mm256_setzero_si256());
  const __m256i bytes = _mm256_packus_epi16(words, _mm256_setzero_si256());
  const __m128i both = _mm_unpacklo_epi32(_mm256_castsi256_si128(bytes), _mm256_extracti128_si256(bytes, 1));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), both);
}

// Eight interleaved pixels: `lanes` holds four in each 128-bit half, `step` bytes apart.
TAVREK_AVX2 void grey_eight(std::uint8_t* dst, __m256i lanes, char step) {
  store_grey(dst, _mm256_shuffle_epi8(lanes, sample_mask(0, step)), _mm256_shuffle_epi8(lanes, sample_mask(1, step)),
             _mm256_shuffle_epi8(lanes, sample_mask(2, step)));
}

TAVREK_AVX2 __m256i eight_samples(const std::uint8_t* p) {
  // Loads eight bytes and widens each into a 32-bit lane.
  return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

TAVREK_AVX2 void grey_planes_row_avx2(std::uint8_t* dst, const std::uint8_t* r, const std::uint8_t* g,
                                      const std::uint8_t* b, std::size_t width) {
  std::size_t x = 0;
  for (; x + 8 <= width; x += 8) store_grey(dst + x, eight_samples(r + x), eight_samples(g + x), eight_samples(b + x));
  grey_planes_row_plain(dst + x, r + x, g + x, b + x, width - x);
}

TAVREK_AVX2 void grey_row_avx2(std::uint8_t* dst, const std::uint8_t* src, std::size_t width,
                               std::uint32_t channels) {
  std::size_t x = 0;
  if (channels == 4) {
    for (; x + 8 <= width; x += 8) {
      // One 32-byte load holds eight 4-channel pixels, four in each half; the fourth sample is
      // never picked.
      grey_eight(dst + x, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * x)), 4);
    }
  } else {
    // Two 16-byte loads of four pixels each; the second ends 28 bytes in.
    for (; 3 * x + 28 <= 3 * width; x += 8) {
      const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 3 * x));
      const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 3 * x + 12));
      grey_eight(dst + x, _mm256_setr_m128i(lo, hi), 3);
    }
  }
  // The plain loop starts at pixel x, which is channels·x bytes into the source row.
  grey_row_plain(dst + x, src + std::size_t{channels} * x, width - x, channels);
}

}  // namespace

void add_weighted_row_plain(float* acc, const std::uint8_t* src, std::size_t n, float w) {
  for (std::size_t i = 0; i < n; ++i) acc[i] += w * static_cast<float>(src[i]);
}

void add_weighted_row(float* acc, const std::uint8_t* src, std::size_t n, float w) {
  if (has_avx2()) return add_weighted_row_avx2(acc, src, n, w);
  add_weighted_row_plain(acc, src, n, w);
}

void grey_row_plain(std::uint8_t* dst, const std::uint8_t* src, std::size_t width, std::uint32_t channels) {
  const LumaTerms& t = luma_terms();
  // Only the first three samples of each pixel are read; src moves forward by the full channel
  // count.
  for (std::size_t x = 0; x < width; ++x, src += channels) dst[x] = luma(t, src[0], src[1], src[2]);
}

void grey_row(std::uint8_t* dst, const std::uint8_t* src, std::size_t width, std::uint32_t channels) {
  if (has_avx2()) return grey_row_avx2(dst, src, width, channels);
  grey_row_plain(dst, src, width, channels);
}

void grey_planes_row_plain(std::uint8_t* dst, const std::uint8_t* r, const std::uint8_t* g, const std::uint8_t* b,
                           std::size_t width) {
  const LumaTerms& t = luma_terms();
  for (std::size_t x = 0; x < width; ++x) dst[x] = luma(t, r[x], g[x], b[x]);
}

void grey_planes_row(std::uint8_t* dst, const std::uint8_t* r, const std::uint8_t* g, const std::uint8_t* b,
                     std::size_t width) {
  if (has_avx2()) return grey_planes_row_avx2(dst, r, g, b, width);
  grey_planes_row_plain(dst, r, g, b, width);
}

}  // namespace tavrek

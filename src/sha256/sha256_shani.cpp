// The block function on the x86 SHA extensions. Compiled for those instructions
// only inside this function; `sha256_compress` calls it after the CPU probe.
#include "sha256/sha256_compress.h"
#include "sha256/sha256_constants.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace tavrek {
namespace {

using sha256_detail::kRound;

#define TAVREK_SHA_TARGET __attribute__((target("sha,sse4.1")))

// Four rounds: the message words plus their constants, two rounds per instruction.
TAVREK_SHA_TARGET inline void four_rounds(__m128i& abef, __m128i& cdgh, __m128i msg, int group) {
  const __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(kRound + 4 * group));
  __m128i m = _mm_add_epi32(msg, k);
  cdgh = _mm_sha256rnds2_epu32(cdgh, abef, m);
  m = _mm_shuffle_epi32(m, 0x0E);
  abef = _mm_sha256rnds2_epu32(abef, cdgh, m);
}

// The next four schedule words W[i..i+3] from the four groups before them:
// w0 = W[i-16..], w1 = W[i-12..], w2 = W[i-8..], w3 = W[i-4..].
TAVREK_SHA_TARGET inline __m128i schedule(__m128i w0, __m128i w1, __m128i w2, __m128i w3) {
  __m128i t = _mm_sha256msg1_epu32(w0, w1);          // W[i-16] + sigma0(W[i-15])
  t = _mm_add_epi32(t, _mm_alignr_epi8(w3, w2, 4));  // + W[i-7]
  return _mm_sha256msg2_epu32(t, w3);                // + sigma1(W[i-2])
}

}  // namespace

TAVREK_SHA_TARGET void sha256_compress_shani(std::uint32_t state[8], const unsigned char* blocks,
                                             std::size_t n) {
  const __m128i byte_swap = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);

  // The round instructions want the state as ABEF and CDGH.
  __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));         // DCBA
  __m128i cdgh = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));  // HGFE
  t = _mm_shuffle_epi32(t, 0xB1);                                               // CDAB
  cdgh = _mm_shuffle_epi32(cdgh, 0x1B);                                         // EFGH
  __m128i abef = _mm_alignr_epi8(t, cdgh, 8);                                   // ABEF
  cdgh = _mm_blend_epi16(cdgh, t, 0xF0);                                        // CDGH

  for (; n > 0; --n, blocks += 64) {
    const __m128i abef_in = abef, cdgh_in = cdgh;
    const auto* p = reinterpret_cast<const __m128i*>(blocks);
    __m128i w0 = _mm_shuffle_epi8(_mm_loadu_si128(p + 0), byte_swap);
    __m128i w1 = _mm_shuffle_epi8(_mm_loadu_si128(p + 1), byte_swap);
    __m128i w2 = _mm_shuffle_epi8(_mm_loadu_si128(p + 2), byte_swap);
    __m128i w3 = _mm_shuffle_epi8(_mm_loadu_si128(p + 3), byte_swap);
    four_rounds(abef, cdgh, w0, 0);
    four_rounds(abef, cdgh, w1, 1);
    four_rounds(abef, cdgh, w2, 2);
    four_rounds(abef, cdgh, w3, 3);
#pragma GCC unroll 12
    for (int g = 4; g < 16; g += 4) {
      w0 = schedule(w0, w1, w2, w3);
      four_rounds(abef, cdgh, w0, g);
      w1 = schedule(w1, w2, w3, w0);
      four_rounds(abef, cdgh, w1, g + 1);
      w2 = schedule(w2, w3, w0, w1);
      four_rounds(abef, cdgh, w2, g + 2);
      w3 = schedule(w3, w0, w1, w2);
      four_rounds(abef, cdgh, w3, g + 3);
    }
    abef = _mm_add_epi32(abef, abef_in);
    cdgh = _mm_add_epi32(cdgh, cdgh_in);
  }

  t = _mm_shuffle_epi32(abef, 0x1B);     // FEBA
  cdgh = _mm_shuffle_epi32(cdgh, 0xB1);  // DCHG
  abef = _mm_blend_epi16(t, cdgh, 0xF0);  // DCBA
  cdgh = _mm_alignr_epi8(cdgh, t, 8);    // HGFE
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), abef);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), cdgh);
}

}  // namespace tavrek

#else

namespace tavrek {

// No SHA instructions off x86: the probe always answers false, so this is never
// reached; it stays for the one interface.
void sha256_compress_shani(std::uint32_t state[8], const unsigned char* blocks, std::size_t n) {
  sha256_compress_portable(state, blocks, n);
}

}  // namespace tavrek

#endif

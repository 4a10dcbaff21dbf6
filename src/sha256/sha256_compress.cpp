/*
 * Runs the SHA-256 block function over whole 64-byte blocks, using either the portable loop here
 * or the SHA-instruction path. `sha256_compress` reads the probe byte, and on the first call (255)
 * runs `detect_sha_extensions`, which stores 1 or 0 so later calls skip the probe. Both paths add
 * each block's result into the eight state words, so input may be split across calls at any
 * whole-block boundary.
 */
#include "sha256/sha256_compress.h"
#include "sha256/sha256_constants.h"

#include <atomic>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace tavrek {
namespace {

// 255 until the first probe, then 1 (SHA instructions) or 0 (portable). Threads
// that find 255 at once all probe the same processor and store the same answer,
// so relaxed accesses are enough.
std::atomic<std::uint8_t> g_probe{255};

using sha256_detail::kRound;

// Every call here passes n between 2 and 25; n = 0 would shift by 32, which C++ leaves undefined.
constexpr std::uint32_t rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

std::uint32_t load_be32(const unsigned char* p) {
  // Big-endian: p[0] lands in the top byte, so bytes 01 02 03 04 give 0x01020304.
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

}  // namespace

void sha256_compress_portable(std::uint32_t state[8], const unsigned char* blocks, std::size_t n) {
  for (; n > 0; --n, blocks += 64) {
    std::uint32_t w[64];
    for (int i = 0; i < 16; ++i) w[i] = load_be32(blocks + 4 * i);
    // Expands the 16 message words to 64; each new word draws on the words 16, 15, 7 and 2 places
    // back.
    for (int i = 16; i < 64; ++i) {
      const std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (int i = 0; i < 64; ++i) {
      const std::uint32_t t1 = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
      const std::uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      h = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    // Adding into the state, not replacing it, chains each block onto the one before, so blocks
    // must come in order.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
  }
}

bool detect_sha_extensions() {
  bool yes = false;
#if defined(__x86_64__) || defined(__i386__)
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d)) {
    // Leaf 1 reports SSE2 in d and SSSE3 and SSE4.1 in c; the SHA flag comes from leaf 7, subleaf
    // 0, in b.
    const bool sse2 = d & (1u << 26), ssse3 = c & (1u << 9), sse41 = c & (1u << 19);
    unsigned a7 = 0, b7 = 0, c7 = 0, d7 = 0;
    const bool sha = __get_cpuid_count(7, 0, &a7, &b7, &c7, &d7) && (b7 & (1u << 29));
    yes = sha && sse2 && ssse3 && sse41;
  }
#endif
  g_probe.store(yes ? 1 : 0, std::memory_order_relaxed);
  return yes;
}

void sha256_compress(std::uint32_t state[8], const unsigned char* blocks, std::size_t n) {
  const std::uint8_t probe = g_probe.load(std::memory_order_relaxed);
  const bool shani = probe == 1 || (probe == 255 && detect_sha_extensions());
  (shani ? sha256_compress_shani : sha256_compress_portable)(state, blocks, n);
}

}  // namespace tavrek

// The SHA-256 block function (FIPS 180-4) with its two implementations: a
// portable one and one on the processor's SHA instructions, picked once per
// process by a CPU probe.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavrek {

using CompressFn = void (*)(std::uint32_t state[8], const unsigned char* blocks, std::size_t n);

// Updates `state` by `n` whole 64-byte blocks, in order; n = 0 leaves it unchanged.
// Dispatches on the probe: the SHA-instruction path when the processor has it.
void sha256_compress(std::uint32_t state[8], const unsigned char* blocks, std::size_t n);

// The two paths on their own, for tests and the benchmark. The SHA-instruction
// path may be called only when `detect_sha_extensions()` is true.
void sha256_compress_portable(std::uint32_t state[8], const unsigned char* blocks, std::size_t n);
void sha256_compress_shani(std::uint32_t state[8], const unsigned char* blocks, std::size_t n);

// True when the processor has SHA, SSE2, SSSE3 and SSE4.1; records the answer in
// the process-wide probe byte that `sha256_compress` reads.
bool detect_sha_extensions();

}  // namespace tavrek

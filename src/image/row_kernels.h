// The per-row inner loops of resizing and grey conversion, with an AVX2 form
// chosen at run time. Both forms make the same single-precision operations in
// the same order (a multiply, then an add: never fused), so every machine gets
// the same bytes and the same hashes and scores.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavrek {

// acc[i] += w * src[i] for i < n.
void add_weighted_row(float* acc, const std::uint8_t* src, std::size_t n, float w);
void add_weighted_row_plain(float* acc, const std::uint8_t* src, std::size_t n, float w);

// Rec. 709 luma of `width` pixels of 3 or 4 interleaved channels (the first
// three R, G, B), each rounded half away from zero.
void grey_row(std::uint8_t* dst, const std::uint8_t* src, std::size_t width, std::uint32_t channels);
void grey_row_plain(std::uint8_t* dst, const std::uint8_t* src, std::size_t width, std::uint32_t channels);

// The same luma from three planes.
void grey_planes_row(std::uint8_t* dst, const std::uint8_t* r, const std::uint8_t* g, const std::uint8_t* b,
                     std::size_t width);
void grey_planes_row_plain(std::uint8_t* dst, const std::uint8_t* r, const std::uint8_t* g, const std::uint8_t* b,
                           std::size_t width);

}  // namespace tavrek

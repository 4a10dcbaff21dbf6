// The 64-bit difference hash: the grey picture shrunk to 9 × 8, bit 8r + x set
// when sample (x, r) is darker than its right neighbour.
#pragma once

#include <cstdint>

#include "image/picture.h"

namespace tavrek {

std::uint64_t difference_hash(const Picture& grey);

inline constexpr std::uint32_t kHashWidth = 9;
inline constexpr std::uint32_t kHashHeight = 8;

// The hash of a grey picture already shrunk to 9 × 8.
std::uint64_t difference_hash_of_shrunk(const Picture& small);

}  // namespace tavrek

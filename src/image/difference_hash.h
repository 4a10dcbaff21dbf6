// The 64-bit difference hash: the grey picture shrunk to 9 × 8, bit 8r + x set
// when sample (x, r) is darker than its right neighbour.
#pragma once

#include <cstdint>

#include "image/picture.h"

namespace tavrek {

std::uint64_t difference_hash(const Picture& grey);

}  // namespace tavrek

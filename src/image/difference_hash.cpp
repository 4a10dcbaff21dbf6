/*
 * Shrinks a grey picture to 9 × 8 by triangle filtering, then compares neighbouring samples in
 * each row.
 */
#include "image/difference_hash.h"

#include "image/resize.h"

namespace tavrek {

std::uint64_t difference_hash(const Picture& grey) {
  return difference_hash_of_shrunk(resize_triangle(grey.view(), kHashWidth, kHashHeight));
}

std::uint64_t difference_hash_of_shrunk(const Picture& small) {
  std::uint64_t hash = 0;
  for (std::uint32_t r = 0; r < 8; ++r) {
    const std::uint8_t* row = small.row(r);
    for (std::uint32_t x = 0; x < 8; ++x) {
      // x + 1 reaches column 8, so nine samples give eight bits per row.
      if (row[x] < row[x + 1]) hash |= std::uint64_t{1} << (8 * r + x);
    }
  }
  return hash;
}

}  // namespace tavrek

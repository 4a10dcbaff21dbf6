// The little of ISO-BMFF (HEIF, HEIC, AVIF) the analysis reads itself: which
// properties the primary item carries.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "image/image_analysis.h"

namespace tavrek {

struct BmffPrimary {
  std::optional<ImageSize> ispe;  // the stored size (before any rotation)
  bool transformed = false;       // a rotation (irot, non-zero) or mirror (imir) applies
  bool grid = false;              // the primary item is a grid of separately coded tiles
  // A grid's output size, from its descriptor: the picture libheif makes, which
  // its `ispe` need not match. None when the descriptor cannot be found.
  std::optional<ImageSize> grid_output;
};

// True when the data starts with an `ftyp` box naming a HEIF-family brand.
bool is_heif_family(std::span<const std::uint8_t> bytes);

// Reads the `meta` box at the top level. When no primary item or association is
// stated, the largest `ispe` and any transform property in the file count.
std::optional<BmffPrimary> read_bmff_primary(std::span<const std::uint8_t> bytes);

}  // namespace tavrek

// The sharpness score: the largest variance of the Laplacian over the 64 × 64
// tiles of the grey picture, after wide pictures are shrunk to 1024 columns.
#pragma once

#include <cstdint>

#include "image/image_analysis.h"
#include "image/picture.h"

namespace tavrek {

inline constexpr std::uint32_t kSharpnessWidthCap = 1024;

// The size the score works at for a picture of `size`: 1024 × round(h·1024/w)
// (at least 1) when wider than 1024, else `size` itself.
ImageSize sharpness_size(ImageSize size);

// Variance of the 4-neighbour Laplacian over the tile's interior (columns x0+1 to
// x1-2, rows y0+1 to y1-2); 0.0 for a tile narrower or shorter than 3.
double tile_laplacian_variance(const Picture& grey, std::uint32_t x0, std::uint32_t y0,
                               std::uint32_t x1, std::uint32_t y1);

double sharpness_score(const Picture& grey);

// The score of a picture of `full` size, given `grey` at that size or shrunk from
// it by the decoder (at least as large as `sharpness_size(full)` on both axes):
// the grey is brought to the size the full picture would be scored at.
double sharpness_score(const Picture& grey, ImageSize full);

}  // namespace tavrek

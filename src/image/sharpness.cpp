/*
 * Scores sharpness as the largest Laplacian variance over 64-pixel tiles of a grey picture. When
 * the picture is not already at the width-capped size, it is first shrunk with resize_triangle.
 * Tiles step by 64 from the top-left corner. Tiles at the right and bottom edges are cut short by
 * the picture's sides, and they are still scored when both sides are at least 3.
 */
#include "image/sharpness.h"

#include <algorithm>
#include <cmath>

#include "image/resize.h"

namespace tavrek {
namespace {

constexpr std::uint32_t kTile = 64;
constexpr std::uint32_t kLeastSide = 3;

double score_tiles(const Picture& g) {
  const std::uint32_t w = g.width, h = g.height;
  if (w < kLeastSide || h < kLeastSide) return 0.0;
  double best = 0.0;
  // Example: for a height of 130, tiles start at rows 0 and 64. The second tile ends at 128; a
  // tile starting at 128 would have only 2 rows, so none is started.
  for (std::uint32_t y0 = 0; y0 + kLeastSide <= h; y0 += kTile) {
    for (std::uint32_t x0 = 0; x0 + kLeastSide <= w; x0 += kTile) {
      const double v = tile_laplacian_variance(g, x0, y0, std::min(x0 + kTile, w), std::min(y0 + kTile, h));
      if (v > best) best = v;  // NaN compares false and is passed over
    }
  }
  return best;
}

}  // namespace

ImageSize sharpness_size(ImageSize s) {
  if (s.width <= kSharpnessWidthCap) return s;
  // Example: 4000 × 3000 gives round(3000·1024/4000) = 768, so the target is 1024 × 768.
  const double h = std::round(static_cast<double>(s.height) * kSharpnessWidthCap / s.width);
  return {kSharpnessWidthCap, std::max<std::uint32_t>(1, static_cast<std::uint32_t>(h))};
}

double tile_laplacian_variance(const Picture& g, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1,
                               std::uint32_t y1) {
  if (x1 < x0 + kLeastSide || y1 < y0 + kLeastSide) return 0.0;
  // Integer sums are exact and the same as the double sums the definition asks
  // for: |L| <= 1020, so a 64 × 64 tile's L² sum stays far inside 64 bits.
  std::int64_t s1 = 0, s2 = 0;
  // The tile's border rows and columns only serve as neighbours, so every value read lies inside
  // the tile.
  for (std::uint32_t y = y0 + 1; y + 1 < y1; ++y) {
    const std::uint8_t* above = g.row(y - 1);
    const std::uint8_t* mid = g.row(y);
    const std::uint8_t* below = g.row(y + 1);
    for (std::uint32_t x = x0 + 1; x + 1 < x1; ++x) {
      const int l = mid[x - 1] + mid[x + 1] + below[x] + above[x] - 4 * mid[x];
      s1 += l;
      s2 += l * l;
    }
  }
  const double n = static_cast<double>(x1 - x0 - 2) * static_cast<double>(y1 - y0 - 2);
  const double mean = static_cast<double>(s1) / n;
  // The population variance, mean of L² minus the squared mean, over n = (x1−x0−2)·(y1−y0−2)
  // values.
  return static_cast<double>(s2) / n - mean * mean;
}

double sharpness_score(const Picture& grey) { return sharpness_score(grey, {grey.width, grey.height}); }

double sharpness_score(const Picture& grey, ImageSize full) {
  const ImageSize target = sharpness_size(full);
  // A grey picture already at the target size is scored without resizing.
  if (grey.width == target.width && grey.height == target.height) return score_tiles(grey);
  return score_tiles(resize_triangle(grey.view(), target.width, target.height));
}

}  // namespace tavrek

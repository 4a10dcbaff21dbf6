/*
 * Makes the grid preview JPEG. grid_preview_size picks the fitted size. encode_preview_jpeg
 * shrinks a larger picture to that size with the triangle filter, converts it to RGB, and encodes
 * it at kPreviewQuality.
 */
#include "previews/preview_jpeg.h"

#include <algorithm>
#include <cmath>

#include "image/jpeg_codec.h"
#include "image/pixel_convert.h"
#include "image/resize.h"

namespace tavrek {

ImageSize grid_preview_size(ImageSize s) {
  if (s.width <= kGridPreviewSide && s.height <= kGridPreviewSide) return s;
  // For a 4000 × 3000 picture the ratio is min(0.4, 0.533) = 0.4, so the preview is 1600 × 1200.
  const double ratio = std::min(static_cast<double>(kGridPreviewSide) / s.width,
                                static_cast<double>(kGridPreviewSide) / s.height);
  const auto side = [&](std::uint32_t v) {
    return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::round(v * ratio)));
  };
  return {side(s.width), side(s.height)};
}

std::optional<std::vector<std::uint8_t>> encode_preview_jpeg(const PixelView& picture) {
  const ImageSize target = grid_preview_size({picture.width, picture.height});
  // Shrinking before the RGB conversion gives the same samples with less work:
  // both act on each channel alone.
  const Picture rgb = target.width == picture.width && target.height == picture.height
                          ? to_rgb(picture)
                          : to_rgb(resize_triangle(picture, target.width, target.height).view());
  auto jpeg = encode_jpeg(rgb.view(), kPreviewQuality);
  // The encoder's error text is dropped: callers learn only that it failed.
  if (!jpeg) return std::nullopt;
  return std::move(*jpeg);
}

}  // namespace tavrek

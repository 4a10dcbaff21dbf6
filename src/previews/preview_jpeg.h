// The grid preview JPEG: the upright picture shrunk to fit 1600 × 1600 (never
// enlarged), as 8-bit RGB at quality 75.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "image/image_analysis.h"
#include "image/picture.h"

namespace tavrek {

inline constexpr std::uint32_t kGridPreviewSide = 1600;
inline constexpr int kPreviewQuality = 75;

// The grid preview's size for a picture of `size`: each side times
// min(1600/w, 1600/h), rounded half away from zero and at least 1, when either
// side exceeds 1600; `size` itself otherwise.
ImageSize grid_preview_size(ImageSize size);

// Nothing when the encoder fails.
std::optional<std::vector<std::uint8_t>> encode_preview_jpeg(const PixelView& picture);

}  // namespace tavrek

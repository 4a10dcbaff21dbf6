// Resizing with a triangle (tent) filter, each axis scaled by itself to the exact
// target size. When shrinking, the tent widens with the ratio, so every source
// pixel contributes; when enlarging, it is plain linear interpolation.
#pragma once

#include <cstdint>

#include "image/picture.h"

namespace tavrek {

// `width` and `height` must be at least 1; the layout is kept.
Picture resize_triangle(const PixelView& in, std::uint32_t width, std::uint32_t height);

// Each plane resized as above, then interleaved: the same samples as resizing
// the interleaved picture, since every channel is filtered by itself.
Picture resize_triangle(const RgbPlanes& in, std::uint32_t width, std::uint32_t height);

}  // namespace tavrek

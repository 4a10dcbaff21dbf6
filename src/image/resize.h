// Resizing with a triangle (tent) filter, each axis scaled by itself to the exact
// target size. When shrinking, the tent widens with the ratio, so every source
// pixel contributes; when enlarging, it is plain linear interpolation.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "image/image_analysis.h"
#include "image/picture.h"

namespace tavrek {

// `width` and `height` must be at least 1; the layout is kept.
Picture resize_triangle(const PixelView& in, std::uint32_t width, std::uint32_t height);

// Row y of a one-channel picture, asked for once each, top to bottom; the row
// need only stay readable until the next call.
using GreyRows = std::function<const std::uint8_t*(std::uint32_t y)>;

// A one-channel `width` × `height` picture given row by row, resized to each of
// `sizes` in one pass: the samples resize_triangle gives from the whole picture,
// without ever holding more than a few rows of it.
std::vector<Picture> resize_triangle_streamed(std::uint32_t width, std::uint32_t height, const GreyRows& rows,
                                              std::span<const ImageSize> sizes);

// Each plane resized as above, then interleaved: the same samples as resizing
// the interleaved picture, since every channel is filtered by itself.
Picture resize_triangle(const RgbPlanes& in, std::uint32_t width, std::uint32_t height);

}  // namespace tavrek

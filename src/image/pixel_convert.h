// Conversions between pixel layouts, all 8 bits per sample.
#pragma once

#include "image/picture.h"

namespace tavrek {

// Luma with the Rec. 709 weights on the stored (gamma-encoded) samples, in single
// precision, rounded half away from zero; alpha is dropped, grey kept as it is.
Picture to_grey(const PixelView& in);

// RGB with alpha dropped and grey spread to three equal channels.
Picture to_rgb(const PixelView& in);

// Row y of to_grey(in), written to `dst` (in.width bytes).
void grey_row_of(const PixelView& in, std::uint32_t y, std::uint8_t* dst);
void grey_row_of(const RgbPlanes& in, std::uint32_t y, std::uint8_t* dst);

// The same for a picture held as planes; to_rgb interleaves them.
Picture to_grey(const RgbPlanes& in);
Picture to_rgb(const RgbPlanes& in);

}  // namespace tavrek

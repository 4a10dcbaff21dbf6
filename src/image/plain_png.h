// The common PNG (8 bits a sample, grey, grey+alpha, RGB or RGBA, not
// interlaced, no transparency chunk, gamma absent or near sRGB's), decoded
// whole with libdeflate, which inflates about twice as fast as zlib's
// streaming inflate: the samples libpng's simplified reader gives for such a
// file, which it passes through unchanged.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "image/picture.h"

namespace tavrek {

// The whole file in `bytes`. Nothing for any other kind of file, for any
// damage, and for a picture over the allocation limit: libpng then decodes it
// or reports why not in its own words.
std::optional<Picture> decode_plain_png(std::vector<std::uint8_t> bytes);

}  // namespace tavrek

// The common PNG (8 bits a sample, grey, grey+alpha, RGB or RGBA, not
// interlaced, no transparency chunk), decoded whole with libdeflate, which
// inflates about twice as fast as zlib's streaming inflate: the stored
// samples, as libpng gives them without transforms. A gamma chunk changes
// nothing: the picture is what the file stores.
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

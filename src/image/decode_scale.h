// How far a JPEG may be shrunk while it is decoded: the analysis needs at most
// the sharpness size (1024 wide) and, for a grid preview, the preview size; the
// hash works at 9 × 8. Shrinking in the DCT saves most of the decoding work and
// memory of a large photo.
#pragma once

#include <cstdint>

#include "image/image_analysis.h"
#include "image/jpeg_codec.h"

namespace tavrek {

// The smallest of TurboJPEG's reducing scales at which the upright picture of
// `stored` size (before `orientation`) still covers the sharpness size and, when
// `preview` is asked, the grid preview size; 1/1 when none does.
JpegScale choose_jpeg_scale(ImageSize stored, std::uint16_t orientation, bool preview);

}  // namespace tavrek

/*
 * Picks the TurboJPEG reducing scale for a decode: the stored size is turned upright by
 * orientation, the sharpness size and optionally the grid preview size set the need, and the first
 * listed scale covering it wins.
 */
#include "image/decode_scale.h"

#include <algorithm>

#include "image/orientation.h"
#include "image/sharpness.h"
#include "previews/preview_jpeg.h"

namespace tavrek {

JpegScale choose_jpeg_scale(ImageSize stored, std::uint16_t orientation, bool preview) {
  const bool swap = orientation_swaps_axes(orientation);
  const ImageSize upright = swap ? ImageSize{stored.height, stored.width} : stored;
  // A picture no wider than the cap is scored at full size, so it needs every pixel.
  if (upright.width <= kSharpnessWidthCap) return {};
  ImageSize need = sharpness_size(upright);
  if (preview) {
    const ImageSize p = grid_preview_size(upright);
    need = {std::max(need.width, p.width), std::max(need.height, p.height)};
  }
  for (const JpegScale& s : jpeg_reducing_scales()) {
    // Each scale shrinks the stored axes and is then swapped, matching what the decoder yields.
    const ImageSize got = swap ? ImageSize{s.apply(stored.height), s.apply(stored.width)}
                               : ImageSize{s.apply(stored.width), s.apply(stored.height)};
    if (got.width >= need.width && got.height >= need.height) return s;
  }
  return {};
}

}  // namespace tavrek

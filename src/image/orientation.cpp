/*
 * Turns a decoded picture upright in place for an EXIF orientation value. Mirrors swap pixels
 * within each row and flips swap whole rows; quarter turns build a new picture with width and
 * height exchanged, which orientations 5 and 7 then mirror.
 */
#include "image/orientation.h"

#include <algorithm>
#include <cstring>

namespace tavrek {
namespace {

void flip_horizontal(Picture& p) {
  const std::uint32_t c = p.channels;
  for (std::uint32_t y = 0; y < p.height; ++y) {
    std::uint8_t* r = p.row(y);
    // The two ends meet in the middle, so the centre pixel of an odd width stays where it is.
    for (std::uint32_t a = 0, b = p.width - 1; a < b; ++a, --b) {
      std::swap_ranges(r + a * c, r + a * c + c, r + std::size_t{b} * c);
    }
  }
}

void flip_vertical(Picture& p) {
  for (std::uint32_t a = 0, b = p.height - 1; a < b; ++a, --b) {
    std::swap_ranges(p.row(a), p.row(a) + p.row_bytes(), p.row(b));
  }
}

// Quarter turn clockwise (or counter-clockwise): the new picture is height × width;
// destination (x, y) takes source (y, h-1-x) clockwise, (w-1-y, x) the other way.
Picture quarter_turn(const Picture& p, bool clockwise) {
  Picture out = Picture::unset(p.height, p.width, p.channels);
  const std::uint32_t c = p.channels;
  for (std::uint32_t sy = 0; sy < p.height; ++sy) {
    const std::uint8_t* src = p.row(sy);
    for (std::uint32_t sx = 0; sx < p.width; ++sx) {
      // For a 3-wide, 2-high source turned clockwise, source (0, 0) lands at (1, 0) of the 2-wide
      // result, its top right corner.
      const std::uint32_t dx = clockwise ? p.height - 1 - sy : sy;
      const std::uint32_t dy = clockwise ? sx : p.width - 1 - sx;
      std::memcpy(out.row(dy) + std::size_t{dx} * c, src + std::size_t{sx} * c, c);
    }
  }
  return out;
}

}  // namespace

void apply_orientation(Picture& p, std::uint16_t orientation) {
  // Returning early keeps width - 1 and height - 1 in the flips from wrapping round to huge
  // values.
  if (p.width == 0 || p.height == 0) return;
  switch (orientation) {
    case 2: flip_horizontal(p); break;
    case 3: flip_horizontal(p); flip_vertical(p); break;
    case 4: flip_vertical(p); break;
    case 5: p = quarter_turn(p, true); flip_horizontal(p); break;
    case 6: p = quarter_turn(p, true); break;
    case 7: p = quarter_turn(p, false); flip_horizontal(p); break;
    case 8: p = quarter_turn(p, false); break;
    default: break;
  }
}

}  // namespace tavrek

// The eight EXIF/TIFF orientations (tag 274), turning a stored picture upright.
// Rotations are clockwise: 2 mirror, 3 half turn, 4 flip, 5 quarter turn then
// mirror, 6 quarter turn, 7 three quarters then mirror, 8 three quarters; any
// other value leaves the picture as it is.
#pragma once

#include <cstdint>

#include "image/picture.h"

namespace tavrek {

void apply_orientation(Picture& picture, std::uint16_t orientation);

// True for the values that change the picture (2 to 8).
inline bool orientation_turns(std::uint16_t o) { return o >= 2 && o <= 8; }

// True for the values that exchange width and height (5, 6, 7, 8).
inline bool orientation_swaps_axes(std::uint16_t o) { return o >= 5 && o <= 8; }

}  // namespace tavrek

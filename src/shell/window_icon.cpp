/*
 * Holds the window icon's pixels, filled from a generated include.
 */
#include "shell/window_icon.h"

namespace tavrek {

const unsigned char kWindowIconRgba[kWindowIconSize * kWindowIconSize * 4] = {
#include "shell/window_icon_pixels.inc"
};

}  // namespace tavrek

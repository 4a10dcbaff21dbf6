// The window icon: 32 x 32 pixels, RGBA, rows top to bottom, made from
// icons/32x32.png by icons/make-icons.sh.
#pragma once

namespace tavrek {

inline constexpr int kWindowIconSize = 32;
extern const unsigned char kWindowIconRgba[kWindowIconSize * kWindowIconSize * 4];

}  // namespace tavrek

/*
 * Converts 8-bit pixels, interleaved or as three RGB planes, to grey or RGB pictures. grey_row_of
 * is the only path to grey, so whole-picture and row-at-a-time callers get the same bytes; to_rgb
 * copies, spreads or drops channels per pixel.
 */
#include "image/pixel_convert.h"

#include <cstring>

#include "image/row_kernels.h"

namespace tavrek {

void grey_row_of(const PixelView& in, std::uint32_t y, std::uint8_t* d) {
  const std::uint8_t* s = in.row(y);
  switch (in.channels) {
    case 1: std::memcpy(d, s, in.width); break;
    case 2:
      // Grey+alpha keeps the grey sample of each pair and drops the alpha.
      for (std::uint32_t x = 0; x < in.width; ++x) d[x] = s[2 * x];
      break;
    // Three or four channels go to grey_row, which is given the channel count.
    default: grey_row(d, s, in.width, in.channels); break;
  }
}

void grey_row_of(const RgbPlanes& in, std::uint32_t y, std::uint8_t* d) {
  grey_planes_row(d, in.plane[0].row(y), in.plane[1].row(y), in.plane[2].row(y), in.width);
}

namespace {

template <typename Pixels>
Picture grey_picture(const Pixels& in) {
  Picture out = Picture::unset(in.width, in.height, 1);
  for (std::uint32_t y = 0; y < in.height; ++y) grey_row_of(in, y, out.row(y));
  return out;
}

}  // namespace

Picture to_grey(const PixelView& in) { return grey_picture(in); }
Picture to_grey(const RgbPlanes& in) { return grey_picture(in); }

Picture to_rgb(const PixelView& in) {
  Picture out = Picture::unset(in.width, in.height, 3);
  for (std::uint32_t y = 0; y < in.height; ++y) {
    const std::uint8_t* s = in.row(y);
    std::uint8_t* d = out.row(y);
    // Same layout, so the row is copied whole; rows go one at a time because the view's stride may
    // be padded.
    if (in.channels == 3) {
      std::memcpy(d, s, std::size_t{in.width} * 3);
      continue;
    }
    for (std::uint32_t x = 0; x < in.width; ++x, s += in.channels, d += 3) {
      // Grey and grey+alpha spread their first sample to R, G and B; RGBA keeps its first three.
      if (in.channels < 3) {
        d[0] = d[1] = d[2] = s[0];
      } else {
        d[0] = s[0], d[1] = s[1], d[2] = s[2];
      }
    }
  }
  return out;
}

Picture to_rgb(const RgbPlanes& in) {
  Picture out = Picture::unset(in.width, in.height, 3);
  for (std::uint32_t y = 0; y < in.height; ++y) {
    const std::uint8_t* r = in.plane[0].row(y);
    const std::uint8_t* g = in.plane[1].row(y);
    const std::uint8_t* b = in.plane[2].row(y);
    std::uint8_t* d = out.row(y);
    for (std::uint32_t x = 0; x < in.width; ++x, d += 3) d[0] = r[x], d[1] = g[x], d[2] = b[x];
  }
  return out;
}

}  // namespace tavrek

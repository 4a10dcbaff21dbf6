#include "image/pixel_convert.h"

#include <array>
#include <cmath>
#include <cstring>

#include "image/sample_rounding.h"

namespace tavrek {
namespace {

// The luminance row of the RGB-to-XYZ matrix of the Rec. 709 primaries with the
// D65 white point at x 0.31272, y 0.32903.
constexpr float kWeightR = 0.21264781339136443f;
constexpr float kWeightG = 0.7151791475336148f;
constexpr float kWeightB = 0.07217303907502076f;

// term[c][v] = weight_c * (v / 255): the same single-precision products the
// per-pixel formula makes, looked up instead of recomputed.
struct LumaTerms {
  std::array<std::array<float, 256>, 3> term;
  LumaTerms() {
    const float w[3] = {kWeightR, kWeightG, kWeightB};
    for (int c = 0; c < 3; ++c) {
      for (int v = 0; v < 256; ++v) term[c][v] = w[c] * (static_cast<float>(v) / 255.0f);
    }
  }
};

const LumaTerms& luma_terms() {
  static const LumaTerms t;
  return t;
}

std::uint8_t luma(const LumaTerms& t, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  const float y = 255.0f * (t.term[0][r] + t.term[1][g] + t.term[2][b]);
  return round_to_sample(y);
}

}  // namespace

Picture to_grey(const PixelView& in) {
  Picture out = Picture::unset(in.width, in.height, 1);
  const LumaTerms& t = luma_terms();
  for (std::uint32_t y = 0; y < in.height; ++y) {
    const std::uint8_t* s = in.row(y);
    std::uint8_t* d = out.row(y);
    switch (in.channels) {
      case 1: std::memcpy(d, s, in.width); break;
      case 2:
        for (std::uint32_t x = 0; x < in.width; ++x) d[x] = s[2 * x];
        break;
      default:
        for (std::uint32_t x = 0; x < in.width; ++x, s += in.channels) d[x] = luma(t, s[0], s[1], s[2]);
        break;
    }
  }
  return out;
}

Picture to_rgb(const PixelView& in) {
  Picture out = Picture::unset(in.width, in.height, 3);
  for (std::uint32_t y = 0; y < in.height; ++y) {
    const std::uint8_t* s = in.row(y);
    std::uint8_t* d = out.row(y);
    if (in.channels == 3) {
      std::memcpy(d, s, std::size_t{in.width} * 3);
      continue;
    }
    for (std::uint32_t x = 0; x < in.width; ++x, s += in.channels, d += 3) {
      if (in.channels < 3) {
        d[0] = d[1] = d[2] = s[0];
      } else {
        d[0] = s[0], d[1] = s[1], d[2] = s[2];
      }
    }
  }
  return out;
}

}  // namespace tavrek

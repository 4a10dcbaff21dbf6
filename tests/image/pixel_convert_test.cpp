/*
 * Tests colour conversion, triangle resizing and sample rounding by building small Pictures with
 * hand-set bytes and comparing the output buffers exactly. Grey and RGB conversion are checked on
 * every channel count and on a view whose rows are padded. The streamed resizers, both the
 * callback form and RowResizer, must give exactly the bytes that resize_triangle gives on the
 * whole picture. round_to_sample is checked against std::round followed by a clamp to 0..255.
 */
#include "image/pixel_convert.h"

#include <gtest/gtest.h>

#include "image/resize.h"
#include "image/sample_rounding.h"

#include <cmath>
#include <random>
#include <limits>

namespace tavrek {
namespace {

TEST(PixelConvert, GreyUsesRec709WeightsOnStoredValues) {
  Picture rgb(6, 1, 3);
  // The pixels are red, green, blue, white, black and mid grey; white stays 255 because the three
  // weights add up to exactly 1.
  rgb.pixels = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 128, 128, 128};
  const Picture g = to_grey(rgb.view());
  ASSERT_EQ(g.channels, 1u);
  // 255 × 0.21265 = 54.2, 255 × 0.71518 = 182.4, 255 × 0.07217 = 18.4
  EXPECT_EQ(g.pixels, (PixelBuffer{54, 182, 18, 255, 0, 128}));

  // The alpha of 7 does not change the grey, which is the same 54 as for opaque red.
  Picture rgba(1, 1, 4);
  rgba.pixels = {255, 0, 0, 7};
  EXPECT_EQ(to_grey(rgba.view()).pixels, PixelBuffer{54});
  Picture ga(2, 1, 2);
  // For grey plus alpha, the first sample of each pair is the grey and the alpha is dropped,
  // giving 99 and 200.
  ga.pixels = {99, 1, 200, 255};
  EXPECT_EQ(to_grey(ga.view()).pixels, (PixelBuffer{99, 200}));
}

TEST(PixelConvert, RgbDropsAlphaAndSpreadsGrey) {
  Picture ga(2, 1, 2);
  ga.pixels = {10, 0, 20, 255};
  // Each grey sample is copied into all three channels, and the alphas of 0 and 255 have no
  // effect.
  EXPECT_EQ(to_rgb(ga.view()).pixels, (PixelBuffer{10, 10, 10, 20, 20, 20}));
  Picture rgba(1, 1, 4);
  rgba.pixels = {1, 2, 3, 4};
  EXPECT_EQ(to_rgb(rgba.view()).pixels, (PixelBuffer{1, 2, 3}));
}

TEST(PixelConvert, ViewsWithPaddedRowsAreRead) {
  // Two rows of one RGB pixel each, eight bytes apart.
  const std::uint8_t bytes[] = {255, 0, 0, 9, 9, 9, 9, 9, 0, 0, 255, 9};
  // The fourth field, 8, is the distance between rows. Bytes 3 to 7 are padding that must be
  // skipped, so the second row is the blue pixel at 8, which gives 18.
  const PixelView v{1, 2, 3, 8, bytes};
  EXPECT_EQ(to_grey(v).pixels, (PixelBuffer{54, 18}));
}

TEST(Resize, ExactTargetSizeEachAxisByItself) {
  Picture flat(37, 11, 3);
  std::fill(flat.pixels.begin(), flat.pixels.end(), 90);
  // The target sizes shrink both axes, collapse to 1x1, widen while shrinking height, keep the
  // size, and narrow while enlarging height. A uniform picture must stay uniform at every one of
  // them.
  for (auto [w, h] : {std::pair{9u, 8u}, {1u, 1u}, {100u, 3u}, {37u, 11u}, {5u, 40u}}) {
    const Picture r = resize_triangle(flat.view(), w, h);
    EXPECT_EQ(r.width, w);
    EXPECT_EQ(r.height, h);
    EXPECT_EQ(r.channels, 3u);
    for (auto v : r.pixels) ASSERT_EQ(v, 90);
  }
}

TEST(Resize, ShrinkingAveragesAndSameSizeCopies) {
  Picture stripes(4, 1, 1);
  stripes.pixels = {0, 255, 0, 255};
  // Keeping the 4x1 size returns the stripes byte for byte.
  EXPECT_EQ(resize_triangle(stripes.view(), 4, 1).pixels, stripes.pixels);
  const Picture half = resize_triangle(stripes.view(), 1, 1);
  // The four samples average to 127.5, and a tolerance of 2 accepts any result from 126 to 130.
  EXPECT_NEAR(half.pixels[0], 128, 2);
  // Enlarging interpolates between neighbours and keeps the ends.
  Picture two(2, 1, 1);
  two.pixels = {0, 200};
  const Picture four = resize_triangle(two.view(), 4, 1);
  EXPECT_EQ(four.pixels[0], 0);
  EXPECT_EQ(four.pixels[3], 200);
  EXPECT_LT(four.pixels[1], four.pixels[2]);
}

// Row by row into several sizes at once must give what resizing the whole
// picture gives: shrinking by a lot and a little, keeping the size, enlarging.
TEST(Resize, StreamedRowsGiveTheWholePicturesSamples) {
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> byte(0, 255);
  struct Case {
    std::uint32_t w, h;
    std::vector<ImageSize> sizes;
  };
  // The cases shrink 4032x3024 by a large and a moderate factor, keep and enlarge a 50x7 picture,
  // enlarge a single pixel, and shrink a 3-pixel-wide strip 1000 rows tall.
  const Case cases[] = {
      {4032, 3024, {{9, 8}, {1024, 768}}},
      {50, 7, {{9, 8}, {50, 7}, {120, 15}}},
      {1, 1, {{9, 8}}},
      {3, 1000, {{1, 1}, {9, 8}, {3, 333}}},
  };
  for (const Case& c : cases) {
    Picture grey = Picture::unset(c.w, c.h, 1);
    for (auto& v : grey.pixels) v = static_cast<std::uint8_t>(byte(rng));
    std::uint32_t asked = 0;
    // The callback checks that rows are asked for as 0, 1, 2 and so on. The count in `asked` lets
    // the check after the call confirm that every row was fetched exactly once.
    const GreyRows rows = [&](std::uint32_t y) {
      EXPECT_EQ(y, asked++) << "rows are asked for once each, in order";
      return grey.row(y);
    };
    // One pass over the rows yields one Picture for each requested size, in the order of `sizes`.
    const std::vector<Picture> streamed = resize_triangle_streamed(c.w, c.h, rows, c.sizes);
    EXPECT_EQ(asked, c.h);
    ASSERT_EQ(streamed.size(), c.sizes.size());
    for (std::size_t i = 0; i < c.sizes.size(); ++i) {
      const Picture whole = resize_triangle(grey.view(), c.sizes[i].width, c.sizes[i].height);
      EXPECT_EQ(streamed[i].width, whole.width);
      EXPECT_EQ(streamed[i].height, whole.height);
      // The whole buffer must match exactly, with no tolerance for rounding.
      EXPECT_TRUE(streamed[i].pixels == whole.pixels) << c.w << "x" << c.h << " to " << c.sizes[i].width << "x"
                                                      << c.sizes[i].height;
    }
  }
}

// The same for interleaved RGB rows, one target at a time.
TEST(Resize, RowResizerGivesTheWholePicturesSamplesForRgb) {
  std::mt19937 rng(9);
  std::uniform_int_distribution<int> byte(0, 255);
  const std::pair<ImageSize, ImageSize> cases[] = {
      {{6000, 41}, {1600, 11}}, {{333, 500}, {333, 500}}, {{7, 5}, {16, 9}}, {{2049, 3}, {1024, 1}}};
  for (const auto& [in, out] : cases) {
    Picture rgb = Picture::unset(in.width, in.height, 3);
    for (auto& v : rgb.pixels) v = static_cast<std::uint8_t>(byte(rng));
    // Rows are fed top to bottom through add_row, and take() then returns the finished picture.
    RowResizer r(in.width, in.height, 3, out);
    for (std::uint32_t y = 0; y < in.height; ++y) r.add_row(rgb.row(y));
    const Picture streamed = r.take();
    const Picture whole = resize_triangle(rgb.view(), out.width, out.height);
    EXPECT_EQ(streamed.channels, 3u);
    EXPECT_TRUE(streamed.pixels == whole.pixels) << in.width << "x" << in.height;
  }
}

// The fast rounding must agree with std::round and a clamp everywhere, the
// halfway points and the float just below them included.
TEST(PixelConvert, SampleRoundingMatchesRoundAndClamp) {
  // std::round rounds halves away from zero, so 2.5 gives 3, and the result is then clamped to
  // 0..255.
  const auto reference = [](float v) {
    const float r = std::round(v);
    return static_cast<std::uint8_t>(r < 0.0f ? 0.0f : r > 255.0f ? 255.0f : r);
  };
  // 0.49999997f is the float just below 0.5 and must give 0. The infinities and the values 1e30
  // and 300 must clamp, and denorm_min must round to 0.
  for (const float v : {0.0f, -0.0f, 0.49999997f, 0.5f, 1.5f, 2.5f, 127.49999f, 254.49998f, 254.5f, 255.0f,
                        255.49f, 300.0f, 1e30f, -0.5f, -1e30f, std::numeric_limits<float>::denorm_min(),
                        std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()}) {
    EXPECT_EQ(round_to_sample(v), reference(v)) << v;
  }
  // This sweeps roughly 260000 values from -2 to 258 in steps of about 0.001, crossing both clamp
  // edges.
  for (float v = -2.0f; v < 258.0f; v = std::nextafter(v + 0.001f, 300.0f)) {
    ASSERT_EQ(round_to_sample(v), reference(v)) << v;
  }
  for (int k = 0; k <= 256; ++k) {
    // k runs up to 256, so 256.5 and the float below it check clamping just above the top.
    const float half = static_cast<float>(k) + 0.5f;
    ASSERT_EQ(round_to_sample(std::nextafter(half, 0.0f)), reference(std::nextafter(half, 0.0f))) << k;
    ASSERT_EQ(round_to_sample(half), reference(half)) << k;
  }
}

}  // namespace
}  // namespace tavrek

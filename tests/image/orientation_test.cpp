#include "image/orientation.h"

#include <gtest/gtest.h>

#include <vector>

namespace tavrek {
namespace {

// A 3 × 2 picture whose samples number the stored pixels 1 to 6, row by row.
Picture numbered(std::uint32_t channels) {
  Picture p(3, 2, channels);
  for (std::uint32_t i = 0; i < 6; ++i) {
    for (std::uint32_t c = 0; c < channels; ++c) p.pixels[i * channels + c] = static_cast<std::uint8_t>(i + 1 + 10 * c);
  }
  return p;
}

TEST(Orientation, EveryValueMovesThePixelsAsTheTableSays) {
  struct Case {
    std::uint16_t value;
    std::uint32_t w, h;
    std::vector<int> rows;  // the first channel, row by row
  };
  const Case cases[] = {
      {1, 3, 2, {1, 2, 3, 4, 5, 6}},
      {2, 3, 2, {3, 2, 1, 6, 5, 4}},      // mirror left to right
      {3, 3, 2, {6, 5, 4, 3, 2, 1}},      // half turn
      {4, 3, 2, {4, 5, 6, 1, 2, 3}},      // mirror top to bottom
      {5, 2, 3, {1, 4, 2, 5, 3, 6}},      // quarter turn clockwise, then mirror
      {6, 2, 3, {4, 1, 5, 2, 6, 3}},      // quarter turn clockwise
      {7, 2, 3, {6, 3, 5, 2, 4, 1}},      // three quarters clockwise, then mirror
      {8, 2, 3, {3, 6, 2, 5, 1, 4}},      // three quarters clockwise
      {0, 3, 2, {1, 2, 3, 4, 5, 6}},
      {9, 3, 2, {1, 2, 3, 4, 5, 6}},
      {0xFFFF, 3, 2, {1, 2, 3, 4, 5, 6}},
  };
  for (std::uint32_t channels : {1u, 3u, 4u}) {
    for (const Case& c : cases) {
      Picture p = numbered(channels);
      apply_orientation(p, c.value);
      ASSERT_EQ(p.width, c.w) << c.value;
      ASSERT_EQ(p.height, c.h) << c.value;
      ASSERT_EQ(p.channels, channels);
      for (std::size_t i = 0; i < 6; ++i) {
        for (std::uint32_t ch = 0; ch < channels; ++ch) {
          EXPECT_EQ(p.pixels[i * channels + ch], c.rows[i] + 10 * static_cast<int>(ch))
              << "orientation " << c.value << " pixel " << i << " channel " << ch;
        }
      }
    }
  }
}

TEST(Orientation, OnlyQuarterTurnsExchangeTheAxes) {
  for (std::uint16_t v = 0; v < 10; ++v) EXPECT_EQ(orientation_swaps_axes(v), v >= 5 && v <= 8) << v;
}

TEST(Orientation, SinglePixelAndSingleRowPictures) {
  Picture one(1, 1, 3);
  one.pixels = {7, 8, 9};
  for (std::uint16_t v = 1; v <= 8; ++v) {
    Picture p = one;
    apply_orientation(p, v);
    EXPECT_EQ(p.pixels, one.pixels);
  }
  Picture row(4, 1, 1);
  row.pixels = {1, 2, 3, 4};
  apply_orientation(row, 6);
  EXPECT_EQ(row.width, 1u);
  EXPECT_EQ(row.height, 4u);
  EXPECT_EQ(row.pixels, (PixelBuffer{1, 2, 3, 4}));
}

}  // namespace
}  // namespace tavrek

/*
 * Checks that the dispatched row kernels, add_weighted_row and grey_row, give exactly what their
 * _plain loops give on random rows and on chosen grey levels and primaries. Float output is
 * compared with memcmp so that any bit of difference fails.
 */
#include "image/row_kernels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace tavrek {
namespace {

// The dispatched kernels (AVX2 where the machine has it) against the plain
// loops, bit for bit, over lengths that leave every possible tail.
TEST(RowKernels, WeightedRowEqualsThePlainLoop) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_real_distribution<float> real(0.0f, 1.0f);
  // The lengths sit on either side of 16 and 32, so every possible tail after whole blocks is
  // exercised.
  for (std::size_t n : {0u, 1u, 15u, 16u, 17u, 31u, 33u, 100u, 12096u}) {
    std::vector<std::uint8_t> src(n);
    for (auto& v : src) v = static_cast<std::uint8_t>(byte(rng));
    std::vector<float> fast(n), plain(n);
    for (std::size_t i = 0; i < n; ++i) fast[i] = plain[i] = real(rng) * 100.0f;
    // Five taps accumulate into the same rows, so any per-call difference would add up and then
    // show in the bit comparison.
    for (int tap = 0; tap < 5; ++tap) {
      const float w = real(rng);
      add_weighted_row(fast.data(), src.data(), n, w);
      add_weighted_row_plain(plain.data(), src.data(), n, w);
    }
    // The n == 0 guard skips memcmp on empty vectors, whose data() may be null.
    EXPECT_TRUE(n == 0 || std::memcmp(fast.data(), plain.data(), n * sizeof(float)) == 0) << n;
  }
}

TEST(RowKernels, GreyRowEqualsThePlainLoop) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> byte(0, 255);
  for (std::uint32_t channels : {3u, 4u}) {
    // Every width from 0 to 41 is tried at both three and four channels.
    for (std::size_t width = 0; width <= 41; ++width) {
      std::vector<std::uint8_t> src(width * channels);
      for (auto& v : src) v = static_cast<std::uint8_t>(byte(rng));
      std::vector<std::uint8_t> fast(width), plain(width);
      grey_row(fast.data(), src.data(), width, channels);
      grey_row_plain(plain.data(), src.data(), width, channels);
      EXPECT_EQ(fast, plain) << channels << " channels, width " << width;
    }
  }
  // Every grey level and every pure primary, where rounding sits on .5 or the ends.
  std::vector<std::uint8_t> src;
  for (int v = 0; v < 256; ++v) {
    // Each v adds five pixels: grey, pure red, green and blue, and a mix. That makes 1280 pixels
    // in all.
    for (const auto& p : {std::array<int, 3>{v, v, v}, {v, 0, 0}, {0, v, 0}, {0, 0, v}, {255, v, 255 - v}}) {
      src.insert(src.end(), {static_cast<std::uint8_t>(p[0]), static_cast<std::uint8_t>(p[1]),
                             static_cast<std::uint8_t>(p[2])});
    }
  }
  const std::size_t width = src.size() / 3;
  std::vector<std::uint8_t> fast(width), plain(width);
  grey_row(fast.data(), src.data(), width, 3);
  grey_row_plain(plain.data(), src.data(), width, 3);
  EXPECT_EQ(fast, plain);
  // Every fifth pixel is the grey triple v,v,v, and it must come out as exactly v.
  for (std::size_t v = 0; v < 256; ++v) EXPECT_EQ(plain[5 * v], v) << "grey stays grey";
}

}  // namespace
}  // namespace tavrek

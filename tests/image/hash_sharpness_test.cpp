#include <gtest/gtest.h>

#include <cmath>

#include "image/difference_hash.h"
#include "image/sharpness.h"

namespace tavrek {
namespace {

Picture grey(std::uint32_t w, std::uint32_t h, std::uint8_t v = 128) {
  Picture p(w, h, 1);
  std::fill(p.pixels.begin(), p.pixels.end(), v);
  return p;
}

// Fills pixels whose coordinates pass `where` with a fine checkerboard.
template <typename F>
void texture(Picture& p, F where) {
  for (std::uint32_t y = 0; y < p.height; ++y) {
    for (std::uint32_t x = 0; x < p.width; ++x) {
      if (where(x, y)) p.row(y)[x] = ((x + y) % 2) ? 255 : 0;
    }
  }
}

TEST(DifferenceHash, FlatRampAndMirror) {
  EXPECT_EQ(difference_hash(grey(50, 40)), 0u);
  Picture ramp(90, 80, 1), mirror(90, 80, 1);
  for (std::uint32_t y = 0; y < 80; ++y) {
    for (std::uint32_t x = 0; x < 90; ++x) {
      ramp.row(y)[x] = static_cast<std::uint8_t>(x * 2);
      mirror.row(y)[x] = static_cast<std::uint8_t>((89 - x) * 2);
    }
  }
  EXPECT_EQ(difference_hash(ramp), ~std::uint64_t{0});
  EXPECT_EQ(difference_hash(mirror), 0u);
}

TEST(DifferenceHash, BitKIsRowKDiv8ColumnKMod8) {
  // At 9 × 8 the resize is the identity, so the bits follow the samples directly.
  Picture p = grey(9, 8, 100);
  for (std::uint32_t x = 0; x < 9; ++x) p.row(0)[x] = static_cast<std::uint8_t>(10 + x);  // top row rises
  p.row(7)[3] = 50;                                                                     // (2,7) > (3,7) < (4,7)
  EXPECT_EQ(difference_hash(p), std::uint64_t{0xFF} | (std::uint64_t{1} << (56 + 3)));
}

TEST(DifferenceHash, TinyPictures) {
  EXPECT_EQ(difference_hash(grey(1, 1, 77)), 0u);
  Picture two(2, 5, 1);
  for (std::uint32_t y = 0; y < 5; ++y) two.row(y)[0] = 0, two.row(y)[1] = 255;
  EXPECT_NE(difference_hash(two), 0u);  // still hashed
}

TEST(Sharpness, TileLaplacianVarianceByHand) {
  Picture p = grey(4, 3, 0);
  p.row(1)[1] = 10;
  // Centres (1,1): L = -40; (2,1): L = 10. Mean -15, mean of squares 850.
  EXPECT_DOUBLE_EQ(tile_laplacian_variance(p, 0, 0, 4, 3), 850.0 - 225.0);
  EXPECT_DOUBLE_EQ(tile_laplacian_variance(p, 0, 0, 2, 3), 0.0);  // narrower than 3
}

TEST(Sharpness, FlatNarrowAndSinglePixelPicturesScoreZero) {
  EXPECT_EQ(sharpness_score(grey(300, 200)), 0.0);
  Picture narrow(2, 500, 1);
  texture(narrow, [](auto, auto) { return true; });
  EXPECT_EQ(sharpness_score(narrow), 0.0);
  EXPECT_EQ(sharpness_score(grey(1, 1)), 0.0);
}

TEST(Sharpness, AnEdgeOnATileBoundaryAddsNothing) {
  Picture p = grey(128, 64, 0);
  for (std::uint32_t y = 0; y < 64; ++y) {
    for (std::uint32_t x = 64; x < 128; ++x) p.row(y)[x] = 255;
  }
  EXPECT_EQ(sharpness_score(p), 0.0);
  // One column earlier the edge lies inside the first tile and counts.
  for (std::uint32_t y = 0; y < 64; ++y) p.row(y)[63] = 255;
  EXPECT_GT(sharpness_score(p), 0.0);
}

TEST(Sharpness, WidthCapSizes) {
  struct Case {
    ImageSize in, out;
  };
  const Case cases[] = {
      {{4000, 3000}, {1024, 768}},
      {{30000, 40}, {1024, 1}},    // 1.37 rounds to 1
      {{40000, 100}, {1024, 3}},   // 2.56 rounds to 3
      {{1024, 5000}, {1024, 5000}},
      {{1025, 1}, {1024, 1}},
      {{100000, 1}, {1024, 1}},    // never below 1
      {{100, 67}, {100, 67}},
  };
  for (const Case& c : cases) EXPECT_EQ(sharpness_size(c.in), c.out) << c.in.width << "x" << c.in.height;
}

TEST(Sharpness, LastTileRowsAndColumnsAreScored) {
  // 100 × 67: four tiles, the bottom ones three rows high with one row of centres.
  Picture p = grey(100, 67, 0);
  texture(p, [](auto x, auto y) { return y == 65 && x > 70 && x < 98; });
  EXPECT_GT(sharpness_score(p), 0.0);
  EXPECT_DOUBLE_EQ(sharpness_score(p), tile_laplacian_variance(p, 64, 64, 100, 67));
  // A remainder of two rows or columns makes no tile.
  Picture q = grey(130, 66, 0);
  texture(q, [](auto x, auto y) { return x >= 128 || y >= 64; });
  EXPECT_EQ(sharpness_score(q), 0.0);
}

TEST(Sharpness, LargePicturesAreScoredAtTheCappedSize) {
  // Texture only in the far corner of 4000 × 3000: the last of the 16 × 12 tiles
  // of the 1024 × 768 reduction holds it.
  Picture big = grey(4000, 3000, 0);
  for (std::uint32_t y = 2990; y < 3000; ++y) {
    for (std::uint32_t x = 3990; x < 4000; ++x) big.row(y)[x] = 255;
  }
  EXPECT_GT(sharpness_score(big), 0.0);

  Picture flat_strip = grey(30000, 40, 0);
  texture(flat_strip, [](auto, auto) { return true; });
  EXPECT_EQ(sharpness_score(flat_strip), 0.0);  // 1024 × 1

  Picture strip = grey(40000, 100, 0);
  for (std::uint32_t y = 0; y < 100; ++y) {
    for (std::uint32_t x = 0; x < 40000; ++x) strip.row(y)[x] = (x / 200) % 2 ? 255 : 0;
  }
  EXPECT_GT(sharpness_score(strip), 0.0);  // 1024 × 3: one row of tiles, one row of centres

  Picture tall = grey(1024, 5000, 0);
  tall.row(4990)[500] = 255;  // not resized, so a single pixel survives
  EXPECT_DOUBLE_EQ(sharpness_score(tall), tile_laplacian_variance(tall, 448, 4928, 512, 4992));
}

TEST(Sharpness, ShrunkDecodeScoresAtTheFullPictureSize) {
  // The decoder may hand over a picture already shrunk; it is brought to the size
  // the full picture would be scored at, not scaled from its own size.
  Picture shrunk = grey(1500, 1001, 0);
  texture(shrunk, [](auto x, auto) { return x < 700; });
  const double s = sharpness_score(shrunk, {6000, 4003});
  EXPECT_GT(s, 0.0);
  EXPECT_TRUE(std::isfinite(s));
}

}  // namespace
}  // namespace tavrek

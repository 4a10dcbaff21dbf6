#include "image/jpeg_rows.h"

#include <gtest/gtest.h>

#include <string>

#include "image/image_decoders.h"
#include "image/image_fixtures.h"
#include "image/pixel_convert.h"
#include "image/resize.h"

namespace tavrek {
namespace {

using testing::detailed_picture;
using testing::turbojpeg_bytes;
using testing::turbojpeg_picture;

// CMYK as the program turns it to RGB.
Picture cmyk_to_rgb(const Picture& cmyk) {
  Picture rgb(cmyk.width, cmyk.height, 3);
  for (std::size_t i = 0; i < std::size_t{cmyk.width} * cmyk.height; ++i) {
    for (int c = 0; c < 3; ++c) {
      rgb.pixels[3 * i + c] = static_cast<std::uint8_t>((cmyk.pixels[4 * i + c] * cmyk.pixels[4 * i + 3] + 127) / 255);
    }
  }
  return rgb;
}

class JpegRowsTest : public testing::ImageTest {};

// Reads every band of `rows` and checks that together they are `expected`,
// row for row and no more.
void expect_rows_are(JpegRows& rows, const Picture& expected, const std::string& what) {
  std::uint32_t y = 0;
  bool same = true;
  for (;;) {
    const auto band = rows.next_band();
    ASSERT_TRUE(band) << band.error() << " " << what;
    if (band->height == 0) break;
    ASSERT_LE(y + band->height, expected.height) << what;
    for (std::uint32_t i = 0; i < band->height; ++i, ++y) {
      same = same && std::equal(expected.row(y), expected.row(y) + expected.row_bytes(), band->row(i));
    }
  }
  EXPECT_EQ(y, expected.height) << what;
  EXPECT_TRUE(same) << what;
}

// Band by band, the rows are the very samples TurboJPEG decodes whole, for
// every layout and sampling, for single and multi-scan files, at sizes that
// are not whole blocks.
TEST_F(JpegRowsTest, BandsHoldTheSamplesOfAWholeDecode) {
  struct Case {
    std::uint32_t w, h, channels;
    int subsamp, flags;
  };
  const Case cases[] = {
      {1025, 771, 3, TJSAMP_420, 0},  {333, 97, 3, TJSAMP_422, 0},  {257, 129, 3, TJSAMP_444, TJFLAG_PROGRESSIVE},
      {401, 203, 3, TJSAMP_420, TJFLAG_PROGRESSIVE}, {99, 301, 1, TJSAMP_GRAY, 0}, {130, 67, 4, TJSAMP_444, 0},
      {71, 45, 4, TJSAMP_420, TJFLAG_PROGRESSIVE},  {1, 1, 3, TJSAMP_420, 0},
  };
  for (const Case& c : cases) {
    const auto jpeg = turbojpeg_bytes(detailed_picture(c.w, c.h, c.channels), c.subsamp, c.flags);
    Picture whole = turbojpeg_picture(jpeg);
    ASSERT_EQ(whole.width, c.w);
    if (whole.channels == 4) whole = cmyk_to_rgb(whole);
    auto rows = JpegRows::open(jpeg);
    ASSERT_TRUE(rows) << rows.error();
    EXPECT_EQ(rows->width(), c.w);
    EXPECT_EQ(rows->height(), c.h);
    EXPECT_EQ(rows->channels(), whole.channels);
    EXPECT_EQ(rows->need().coefficients > 0, c.flags == TJFLAG_PROGRESSIVE) << c.w;
    expect_rows_are(*rows, whole,
                    std::to_string(c.w) + "x" + std::to_string(c.h) + " channels " + std::to_string(c.channels) +
                        " flags " + std::to_string(c.flags));
    const auto decoded = decode_jpeg(jpeg);
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(decoded->pixels == whole.pixels);
  }
}

// At a reduction, the rows are the samples TurboJPEG gives at that scaling
// factor, at its size (each side rounded up); a factor that is not a fraction
// is refused.
TEST_F(JpegRowsTest, ScaledBandsHoldTheSamplesOfAScaledTurboJpegDecode) {
  struct Case {
    std::uint32_t w, h, channels;
    int subsamp, flags;
    JpegScale scale;
  };
  const Case cases[] = {
      {1025, 771, 3, TJSAMP_420, 0, {1, 2}},           {1001, 751, 3, TJSAMP_422, 0, {1, 4}},
      {803, 601, 3, TJSAMP_420, TJFLAG_PROGRESSIVE, {1, 8}}, {333, 97, 1, TJSAMP_GRAY, 0, {1, 8}},
      {130, 67, 4, TJSAMP_444, 0, {1, 4}},
  };
  for (const Case& c : cases) {
    const std::string what = std::to_string(c.w) + "x" + std::to_string(c.h) + " 1/" + std::to_string(c.scale.denom);
    const auto jpeg = turbojpeg_bytes(detailed_picture(c.w, c.h, c.channels), c.subsamp, c.flags);
    const tjscalingfactor f{c.scale.num, c.scale.denom};
    const int sw = TJSCALED(static_cast<int>(c.w), f), sh = TJSCALED(static_cast<int>(c.h), f);
    tjhandle h = tjInitDecompress();
    const std::uint32_t decoded_channels = c.channels == 4 ? 4 : c.channels;
    Picture scaled(static_cast<std::uint32_t>(sw), static_cast<std::uint32_t>(sh), decoded_channels);
    const int format = c.channels == 1 ? TJPF_GRAY : c.channels == 4 ? TJPF_CMYK : TJPF_RGB;
    ASSERT_EQ(tjDecompress2(h, jpeg.data(), jpeg.size(), scaled.pixels.data(), sw, 0, sh, format, 0), 0) << what;
    tjDestroy(h);
    if (scaled.channels == 4) scaled = cmyk_to_rgb(scaled);
    auto rows = JpegRows::open(jpeg, c.scale);
    ASSERT_TRUE(rows) << rows.error();
    EXPECT_EQ(rows->width(), static_cast<std::uint32_t>(sw)) << what;
    EXPECT_EQ(rows->height(), static_cast<std::uint32_t>(sh)) << what;
    expect_rows_are(*rows, scaled, what);
  }
  const auto jpeg = turbojpeg_bytes(detailed_picture(64, 48, 3), TJSAMP_420, 0);
  EXPECT_FALSE(JpegRows::open(jpeg, {0, 8}));
  EXPECT_FALSE(JpegRows::open(jpeg, {1, -2}));
}

// Sets the frame size a JPEG's SOF0 or SOF2 header declares.
void declare_size(std::vector<std::uint8_t>& jpeg, std::uint16_t w, std::uint16_t h) {
  for (std::size_t i = 2; i + 9 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
      jpeg[i + 5] = static_cast<std::uint8_t>(h >> 8), jpeg[i + 6] = static_cast<std::uint8_t>(h);
      jpeg[i + 7] = static_cast<std::uint8_t>(w >> 8), jpeg[i + 8] = static_cast<std::uint8_t>(w);
      return;
    }
  }
  ADD_FAILURE() << "no frame header";
}

// A tiny file may declare a picture whose pixels fit the limit while libjpeg's
// coefficient arrays for its scans do not: refused before they are allocated.
TEST_F(JpegRowsTest, CoefficientArraysOfAMultiScanFileCountAgainstTheLimit) {
  struct Case {
    std::uint32_t channels;
    int subsamp, flags;
    std::uint16_t side;
    bool accepted;
    std::uint64_t coefficients;
  };
  // 11585² CMYK is 536,848,900 bytes of pixels, just under 512 MiB; its four
  // components of 1449² blocks of 128 bytes add 1,075,030,528.
  const Case cases[] = {
      {4, TJSAMP_444, TJFLAG_PROGRESSIVE, 11585, false, 4ull * 1449 * 1449 * 128},
      {4, TJSAMP_444, 0, 11585, true, 0},
      {3, TJSAMP_420, TJFLAG_PROGRESSIVE, 8000, true, (1000ull * 1000 + 2 * 500 * 500) * 128},
      {3, TJSAMP_444, TJFLAG_PROGRESSIVE, 9000, false, 3ull * 1125 * 1125 * 128},
  };
  for (const Case& c : cases) {
    auto jpeg = turbojpeg_bytes(detailed_picture(16, 16, c.channels), c.subsamp, c.flags);
    declare_size(jpeg, c.side, c.side);
    ASSERT_LT(jpeg.size(), 8000u);
    auto rows = JpegRows::open(jpeg);
    if (c.accepted) {
      ASSERT_TRUE(rows) << c.side << ": " << rows.error();
      EXPECT_EQ(rows->need().coefficients, c.coefficients) << c.side;
      EXPECT_EQ(rows->need().picture, std::uint64_t{c.side} * c.side * c.channels);
    } else {
      ASSERT_FALSE(rows) << c.side;
      EXPECT_EQ(rows.error(), allocation_limit_text());
      const auto whole = decode_jpeg(jpeg);
      ASSERT_FALSE(whole);
      EXPECT_EQ(whole.error(), allocation_limit_text());
    }
  }
}

TEST_F(JpegRowsTest, DamagedFilesGiveTheLibrarysErrorAndCutShortOnesStillDecode) {
  const auto jpeg = turbojpeg_bytes(detailed_picture(64, 48, 3), TJSAMP_420, 0);
  const auto not_jpeg = std::vector<std::uint8_t>{'P', 'N', 'G', 0, 1, 2, 3, 4};
  const auto refused = JpegRows::open(not_jpeg);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("Not a JPEG file"), std::string::npos) << refused.error();
  EXPECT_FALSE(JpegRows::open({}));
  // Cut in its entropy-coded data: libjpeg fills the rest in, as TurboJPEG does.
  const std::vector<std::uint8_t> cut(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(jpeg.size() * 2 / 3));
  const auto decoded = decode_jpeg(cut);
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_TRUE(decoded->pixels == turbojpeg_picture(cut).pixels);
}

// Shrinking while decoding gives the samples of shrinking the whole decode: the
// grey shrinks those of its grey picture, the colour one those of the picture.
TEST_F(JpegRowsTest, ShrinksMadeWhileDecodingMatchThoseOfTheWholePicture) {
  for (const std::uint32_t channels : {3u, 1u, 4u}) {
    SCOPED_TRACE(channels);
    const auto jpeg = turbojpeg_bytes(detailed_picture(301, 203, channels),
                                      channels == 1 ? TJSAMP_GRAY : channels == 4 ? TJSAMP_444 : TJSAMP_420, 0);
    Picture whole = turbojpeg_picture(jpeg);
    if (whole.channels == 4) whole = cmyk_to_rgb(whole);
    const Picture grey = to_grey(whole.view());
    auto rows = JpegRows::open(jpeg);
    ASSERT_TRUE(rows) << rows.error();
    RowResizer a(301, 203, 1, {9, 8}), b(301, 203, 1, {150, 101}), colour(301, 203, whole.channels, {60, 41});
    ASSERT_TRUE(shrink_jpeg_rows(*rows, {&a, &b}, &colour));
    EXPECT_TRUE(a.take().pixels == resize_triangle(grey.view(), 9, 8).pixels);
    EXPECT_TRUE(b.take().pixels == resize_triangle(grey.view(), 150, 101).pixels);
    EXPECT_TRUE(colour.take().pixels == resize_triangle(whole.view(), 60, 41).pixels);
    // Without a colour shrink, and once every row is given, nothing more comes.
    auto again = JpegRows::open(jpeg);
    RowResizer c(301, 203, 1, {9, 8});
    ASSERT_TRUE(shrink_jpeg_rows(*again, {&c}, nullptr));
    EXPECT_TRUE(c.take().pixels == resize_triangle(grey.view(), 9, 8).pixels);
    EXPECT_TRUE(shrink_jpeg_rows(*again, {}, nullptr));
  }
}

}  // namespace
}  // namespace tavrek

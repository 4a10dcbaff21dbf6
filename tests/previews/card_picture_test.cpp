/*
 * Checks how photos become reduced grid cards. card_size scales a photo to cover a CardBox while
 * keeping its aspect, card_reduces tells whether reducing is worth doing, and card_box maps a
 * scale to a box. card_picture decodes an open file into an upright card or gives the NotReduced
 * reason, and card_jpeg encodes the card. Pictures with a marked top-left corner show whether
 * every EXIF orientation ends up upright, and a photo-like picture compares the scaled JPEG decode
 * with the full one.
 */
#include "previews/card_picture.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "image/exif.h"
#include "image/image_analysis.h"
#include "image/image_fixtures.h"
#include "image/jpeg_codec.h"
#include "image/orientation.h"
#include "image/resize.h"
#include "image/tiff_builder.h"
#include "platform/unique_fd.h"

namespace tavrek {
namespace {

using testing::quoted;
using testing::run_tool;
using testing::write_bytes;

TEST(CardSize, CoversTheBoxAndKeepsTheAspect) {
  struct Case {
    ImageSize photo;
    CardBox box;
    ImageSize card;
    bool reduces;
  };
  // The scale is the larger of box/photo on the two sides: 6000 × 4000 in 480 × 360 takes
  // max(0.08, 0.09) = 0.09, giving 540 × 360. card_reduces is false unless the photo is more than
  // a quarter larger than the card: 600 is 1.25 × 480, so 600 × 450 is kept.
  const Case cases[] = {
      {{6000, 4000}, {480, 360}, {540, 360}, true},
      {{4000, 6000}, {480, 360}, {480, 720}, true},
      {{4000, 3000}, {480, 360}, {480, 360}, true},
      {{3000, 3000}, {480, 360}, {480, 480}, true},
      {{6000, 4000}, {960, 720}, {1080, 720}, true},
      {{1600, 1067}, {480, 360}, {540, 360}, true},   // a RAW photo's grid preview
      {{1067, 1600}, {480, 360}, {480, 720}, true},   // 1600 · 480 / 1067 = 719.77
      {{7001, 2333}, {480, 360}, {1080, 360}, true},  // 7001 · 360 / 2333 = 1080.31
      {{600, 450}, {480, 360}, {480, 360}, false},    // a quarter over the box: kept
      {{601, 451}, {480, 360}, {480, 360}, true},
      {{1920, 1080}, {960, 720}, {1280, 720}, true},
      {{1280, 960}, {960, 720}, {960, 720}, true},
      {{1200, 900}, {960, 720}, {960, 720}, false},
      {{200, 150}, {480, 360}, {480, 360}, false},    // never enlarged
      {{20000, 100}, {480, 360}, {72000, 360}, false},
      {{1, 1}, {480, 360}, {480, 480}, false},
  };
  for (const Case& c : cases) {
    const ImageSize got = card_size(c.photo, c.box);
    const std::string what = std::to_string(c.photo.width) + "x" + std::to_string(c.photo.height);
    EXPECT_EQ(got, c.card) << what;
    EXPECT_GE(got.width, c.box.width) << what;
    EXPECT_GE(got.height, c.box.height) << what;
    // Within half a pixel of the photo's aspect on the side that was rounded.
    const double exact_w = double(c.photo.width) * got.height / c.photo.height;
    const double exact_h = double(c.photo.height) * got.width / c.photo.width;
    EXPECT_TRUE(std::abs(got.width - exact_w) <= 0.5 || std::abs(got.height - exact_h) <= 0.5) << what;
    EXPECT_EQ(card_reduces(c.photo, c.box), c.reduces) << what;
  }
  // Scale 1 and scale 2 double the box, and scale 0 falls back to the scale-1 box.
  EXPECT_EQ(card_box(1), (CardBox{480, 360}));
  EXPECT_EQ(card_box(2), (CardBox{960, 720}));
  EXPECT_EQ(card_box(0), (CardBox{480, 360}));
  EXPECT_EQ(card_variant(card_box(2)), "card-960x720");
}

// The two colours differ by more than the tolerance of near in every channel, so they stay apart
// after JPEG loss and resizing.
constexpr std::uint8_t kMark[3] = {230, 30, 40};
constexpr std::uint8_t kField[3] = {60, 140, 90};

// An upright picture of one colour with its top-left corner marked in another.
Picture marked_picture(std::uint32_t w, std::uint32_t h) {
  Picture p(w, h, 3);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      // The mark fills the top-left quarter of each side, w/4 × h/4.
      const bool mark = x < w / 4 && y < h / 4;
      for (int c = 0; c < 3; ++c) p.row(y)[3 * x + c] = mark ? kMark[c] : kField[c];
    }
  }
  return p;
}

// The stored picture that `orientation` turns back into `upright`: 6 and 8
// undo each other, every other value undoes itself.
Picture stored_for(const Picture& upright, std::uint16_t orientation) {
  Picture p = upright;
  apply_orientation(p, orientation == 6 ? 8 : orientation == 8 ? 6 : orientation);
  return p;
}

// A JPEG with an EXIF segment holding only the Orientation.
std::vector<std::uint8_t> jpeg_with_orientation(const Picture& stored, std::uint16_t orientation) {
  auto jpeg = testing::jpeg_bytes(stored, 92);
  // Orientation 1 is written with no EXIF segment, so plain JPEGs are tested as well.
  if (orientation == 1) return jpeg;
  testing::TiffBuilder exif;
  exif.set_first(exif.add_ifd({{274, testing::kTiffShort, 1, orientation}}));
  // APP1 marker, two length bytes filled in below, the "Exif" header with two zero bytes, then the
  // TIFF data.
  std::vector<std::uint8_t> app1 = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
  app1.insert(app1.end(), exif.bytes().begin(), exif.bytes().end());
  // A JPEG segment length counts its own two bytes and the payload but not the two marker bytes,
  // hence size - 2.
  const std::size_t len = app1.size() - 2;
  app1[2] = static_cast<std::uint8_t>(len >> 8), app1[3] = static_cast<std::uint8_t>(len);
  jpeg.insert(jpeg.begin() + 2, app1.begin(), app1.end());
  return jpeg;
}

UniqueFd open_file(const std::filesystem::path& p) {
  // A failed open is reported but the empty UniqueFd is still returned, and the later card_picture
  // check fails on it.
  UniqueFd fd(::open(p.c_str(), O_RDONLY | O_CLOEXEC));
  EXPECT_TRUE(fd) << p;
  return fd;
}

bool near(const std::uint8_t* px, const std::uint8_t (&colour)[3], int tolerance = 24) {
  for (int c = 0; c < 3; ++c)
    if (std::abs(int(px[c]) - int(colour[c])) > tolerance) return false;
  return true;
}

// The mark is in the top-left corner and nowhere else.
void expect_marked_top_left(const Picture& p, const std::string& what) {
  ASSERT_EQ(p.channels, 3u) << what;
  const std::uint32_t w = p.width, h = p.height;
  const auto at = [&](std::uint32_t x, std::uint32_t y) { return p.row(y) + 3 * x; };
  // The probes sit a tenth of the way in from each corner, inside the w/4 × h/4 mark only at the
  // top left.
  EXPECT_TRUE(near(at(w / 10, h / 10), kMark)) << what;
  EXPECT_TRUE(near(at(w - 1 - w / 10, h / 10), kField)) << what;
  EXPECT_TRUE(near(at(w / 10, h - 1 - h / 10), kField)) << what;
  EXPECT_TRUE(near(at(w - 1 - w / 10, h - 1 - h / 10), kField)) << what;
}

class CardPictureTest : public testing::ImageFilesTest {};

TEST_F(CardPictureTest, JpegCardsAreUprightAtTheirCardSizeForEveryOrientation) {
  // Landscape, portrait, very wide, and odd sides that do not divide evenly.
  const ImageSize sizes[] = {{1800, 1200}, {1200, 1800}, {2700, 900}, {1001, 1999}};
  const CardBox box{240, 180};
  for (const ImageSize size : sizes) {
    const Picture upright = marked_picture(size.width, size.height);
    // All eight EXIF orientation values.
    for (std::uint16_t o = 1; o <= 8; ++o) {
      const std::string what = std::to_string(size.width) + "x" + std::to_string(size.height) + " o" + std::to_string(o);
      const auto path = dir / (what + ".jpg");
      write_bytes(path, jpeg_with_orientation(stored_for(upright, o), o));
      // The analysis sees the same upright picture.
      ASSERT_EQ(analyse_image(path).size, size) << what;
      for (CardDecode decode : {CardDecode::scaled, CardDecode::full}) {
        const UniqueFd fd = open_file(path);
        const auto card = card_picture(fd.get(), path, box, decode);
        ASSERT_TRUE(card) << what;
        // The expected size comes from the upright size, so the orientation must be applied before
        // sizing.
        EXPECT_EQ((ImageSize{card->width, card->height}), card_size(size, box)) << what;
        expect_marked_top_left(*card, what);
      }
      // The encoded card is a JPEG of that size with no orientation of its own.
      const UniqueFd fd = open_file(path);
      const auto jpeg = card_jpeg(fd.get(), path, box);
      ASSERT_TRUE(jpeg) << what;
      const auto header = read_jpeg_header(*jpeg);
      ASSERT_TRUE(header) << what;
      EXPECT_EQ((ImageSize{header->width, header->height}), card_size(size, box)) << what;
      EXPECT_EQ(read_exif_orientation(std::span<const std::uint8_t>(*jpeg)), 1) << what;
      // card_jpeg leaves the descriptor's offset at 0.
      EXPECT_EQ(::lseek(fd.get(), 0, SEEK_CUR), 0) << what;
    }
  }
}

TEST_F(CardPictureTest, OtherKindsAreReducedAndLookAsTheWebViewDrawsThem) {
  const Picture upright = marked_picture(1200, 900);
  const auto source = dir / "source.png";
  testing::write_bytes(dir / "source.jpg", testing::jpeg_bytes(upright, 100));
  // The PNG is converted from the same JPEG, so every other kind carries the same pixels.
  run_tool("convert " + quoted(dir / "source.jpg") + " " + quoted(source));
  const CardBox box{240, 180};
  for (const char* ext : {"png", "webp", "gif", "bmp", "tif"}) {
    const auto path = dir / (std::string("photo.") + ext);
    // stb_image reads no run-length BMP, which ImageMagick writes for few colours.
    const std::string as = std::string(ext) == "bmp" ? "-type TrueColor BMP3:" : "";
    run_tool("convert " + quoted(source) + " " + as + quoted(path));
    for (CardDecode decode : {CardDecode::scaled, CardDecode::full}) {
      const UniqueFd fd = open_file(path);
      const auto card = card_picture(fd.get(), path, box, decode);
      ASSERT_TRUE(card) << ext;
      // 1200 × 900 at scale 0.2 fits 240 × 180 exactly.
      EXPECT_EQ((ImageSize{card->width, card->height}), (ImageSize{240, 180})) << ext;
      expect_marked_top_left(*card, ext);
    }
  }
  // Stored turned, with an EXIF Orientation that turns them back: a TIFF is
  // turned as its grid preview is; a WebP and a PNG stay as stored, as the web
  // view draws them.
  const auto stored_jpg = dir / "stored.jpg";
  // Stored as stored_for(upright, 6), which is 900 × 1200.
  testing::write_bytes(stored_jpg, testing::jpeg_bytes(stored_for(upright, 6), 100));
  for (const char* ext : {"webp", "png", "tif"}) {
    const auto path = dir / (std::string("turned.") + ext);
    run_tool("convert " + quoted(stored_jpg) + " " + quoted(path));
    run_tool("exiftool -q -overwrite_original -Orientation#=6 " + quoted(path));
    ASSERT_EQ(read_exif_orientation(path), 6) << ext;
    const UniqueFd fd = open_file(path);
    const auto card = card_picture(fd.get(), path, box);
    ASSERT_TRUE(card) << ext;
    if (std::string(ext) == "tif") {
      EXPECT_EQ((ImageSize{card->width, card->height}), (ImageSize{240, 180})) << ext;
      expect_marked_top_left(*card, std::string("turned ") + ext);
    } else {
      // Left as stored, 900 × 1200 covers the box at scale max(240/900, 180/1200) ≈ 0.2667, giving
      // 240 × 320.
      EXPECT_EQ((ImageSize{card->width, card->height}), (ImageSize{240, 320})) << ext;
      Picture back = *card;
      // Turning the card by 6 here must bring the mark to the top left, which shows that
      // card_picture did not turn it.
      apply_orientation(back, 6);
      expect_marked_top_left(back, std::string("as stored ") + ext);
    }
  }
}

TEST_F(CardPictureTest, WhatCannotOrNeedNotBeReducedIsSaidSo) {
  const CardBox box{480, 360};
  const auto small_jpg = dir / "small.jpg";
  write_bytes(small_jpg, testing::jpeg_bytes(marked_picture(600, 450)));
  // Small once turned: 450 × 600 upright covers the box at 480 × 640.
  const auto small_turned = dir / "small-turned.jpg";
  write_bytes(small_turned, jpeg_with_orientation(marked_picture(800, 600), 6));
  const auto small_png = dir / "small.png";
  // 500 × 400 covers the box at scale 0.96, giving 480 × 384; 500 is not over 1.25 × 480 = 600, so
  // small.
  run_tool("convert -size 500x400 gradient:red-blue " + quoted(small_png));
  const auto see_through = dir / "alpha.png";
  // Alpha set to 50% makes the picture translucent, which card_picture reports instead of reducing
  // it.
  run_tool("convert -size 1600x1200 gradient:red-blue -alpha set -channel A -evaluate set 50% " + quoted(see_through));
  const auto misnamed = dir / "png-inside.jpg";
  // PNG bytes under a .jpg name must be reported as undecodable, not read as PNG.
  run_tool("convert -size 1600x1200 gradient:red-blue PNG:" + quoted(misnamed));
  const auto empty = dir / "empty.webp";
  write_bytes(empty, {});
  const auto cut = dir / "cut.jpg";
  auto bytes = testing::jpeg_bytes(marked_picture(1600, 1200));
  // Cut to 300 bytes, so the JPEG cannot be decoded.
  bytes.resize(300);
  write_bytes(cut, bytes);
  const auto big = testing::jpeg_bytes(marked_picture(1600, 1200));
  struct Case {
    std::filesystem::path path;
    NotReduced why;
  };
  std::vector<Case> cases = {
      {small_jpg, NotReduced::small},       {small_png, NotReduced::small},
      {see_through, NotReduced::translucent}, {misnamed, NotReduced::undecodable},
      {empty, NotReduced::undecodable},     {cut, NotReduced::undecodable},
  };
  // Valid JPEG bytes under these names must still be unsupported, so the name decides which kinds
  // are handled.
  for (const char* name : {"raw.cr2", "photo.heic", "photo.avif", "notes.txt"}) {
    write_bytes(dir / name, big);
    cases.push_back({dir / name, NotReduced::unsupported});
  }
  for (const Case& c : cases) {
    const UniqueFd fd = open_file(c.path);
    // Both decode modes use the same descriptor and must give the same reason.
    for (CardDecode decode : {CardDecode::scaled, CardDecode::full}) {
      const auto card = card_picture(fd.get(), c.path, box, decode);
      ASSERT_FALSE(card) << c.path;
      EXPECT_EQ(card.error(), c.why) << c.path;
    }
  }
  // 800 × 600 stored, 600 × 800 upright: a quarter over 480 × 640 is 600 × 800, so kept.
  const UniqueFd fd = open_file(small_turned);
  const auto card = card_picture(fd.get(), small_turned, box);
  ASSERT_FALSE(card);
  EXPECT_EQ(card.error(), NotReduced::small);
}

// The largest and the mean absolute difference per sample.
struct Difference {
  int max = 0;
  double mean = 0;
};

Difference difference(const Picture& a, const Picture& b) {
  Difference d;
  // Pictures of different shape count as the worst case, 255 for both values.
  if (a.width != b.width || a.height != b.height || a.channels != b.channels) return {255, 255};
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) {
    const int v = std::abs(int(a.pixels[i]) - int(b.pixels[i]));
    d.max = std::max(d.max, v);
    sum += static_cast<std::uint64_t>(v);
  }
  // An empty picture gives 0, which avoids dividing by zero.
  d.mean = a.pixels.empty() ? 0 : double(sum) / a.pixels.size();
  return d;
}

// A photo-like picture: smooth light with edges and some texture, and no
// detail finer than a camera's lens keeps at full size.
Picture photo_like(std::uint32_t w, std::uint32_t h) {
  Picture p(w, h, 3);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      const double u = double(x) / w, v = double(y) / h;
      // A broad gradient of light with a softer wave on top.
      const double light = 90 + 80 * std::sin(3.1 * u + 1.7 * v) + 30 * std::sin(23 * u) * std::cos(17 * v);
      // A checkerboard of 7 × 5 blocks brightens every other block by 40, which gives sharp edges.
      const bool edge = (x / (w / 7) + y / (h / 5)) % 2 == 0;
      for (int c = 0; c < 3; ++c) {
        // Channel weights of 0.7, 0.85 and 1.0, plus a small fine ripple for texture.
        const double s = light * (0.7 + 0.15 * c) + (edge ? 40 : 0) + 12 * std::sin(0.37 * x + 0.23 * y + c);
        p.row(y)[3 * x + c] = static_cast<std::uint8_t>(std::clamp(s, 0.0, 255.0));
      }
    }
  }
  return p;
}

// The scaled decode against the plain one (whole decode, then the triangle
// filter): the same picture within a few levels, yet not the same pixels, or
// the scaled road was not taken. Measured on these pictures: a largest
// difference of 4 to 9 levels and a mean of 0.5 to 1.5 levels per sample.
TEST_F(CardPictureTest, TheScaledDecodeAgreesWithTheWholeDecode) {
  struct Case {
    ImageSize size;
    int subsamp;
    int flags;
    CardBox box;
  };
  // The cases vary chroma subsampling, baseline or progressive coding, and box size; the comments
  // give the fraction each case's scaled decode uses.
  const Case cases[] = {
      {{4000, 3000}, TJSAMP_420, 0, {480, 360}},                  // 1/8
      {{3000, 2000}, TJSAMP_420, TJFLAG_PROGRESSIVE, {480, 360}}, // 1/4
      {{2000, 1500}, TJSAMP_444, 0, {480, 360}},                  // 1/4
      {{1500, 2000}, TJSAMP_422, 0, {480, 360}},                  // 3/8
      {{4000, 3000}, TJSAMP_420, 0, {960, 720}},                  // 1/4
      {{1200, 900}, TJSAMP_420, 0, {480, 360}},                   // 1/2
  };
  for (const Case& c : cases) {
    const std::string what = std::to_string(c.size.width) + "x" + std::to_string(c.size.height) + "@" +
                             std::to_string(c.box.width);
    const auto path = dir / (what + ".jpg");
    write_bytes(path, testing::turbojpeg_bytes(photo_like(c.size.width, c.size.height), c.subsamp, c.flags, 90));
    const UniqueFd fd = open_file(path);
    const auto fast = card_picture(fd.get(), path, c.box, CardDecode::scaled);
    // Both reads use the same descriptor, so the first read must not get in the way of the second.
    const auto plain = card_picture(fd.get(), path, c.box, CardDecode::full);
    ASSERT_TRUE(fast && plain) << what;
    const Difference d = difference(*fast, *plain);
    // The limits of 16 levels and a mean of 2.0 leave room above the measured 9 and 1.5.
    EXPECT_GT(d.max, 0) << what;
    EXPECT_LE(d.max, 16) << what;
    EXPECT_LE(d.mean, 2.0) << what;
  }
}

}  // namespace
}  // namespace tavrek

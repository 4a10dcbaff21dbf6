#include "image/image_analysis.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include "image/difference_hash.h"
#include "image/exif.h"
#include "image/image_decoders.h"
#include "image/image_fixtures.h"
#include "image/orientation.h"
#include "image/pixel_convert.h"
#include "image/sharpness.h"
#include "image/png_bomb.h"
#include "image/tiff_builder.h"
#include "info/photo_info.h"
#include "support/temp_dir.h"

namespace tavrek {
namespace {

using testing::ImageTest;
using testing::jpeg_bytes;
using testing::pattern_picture;
using testing::popcount64;
using testing::quoted;
using testing::run_tool;
using testing::TempDir;

// The stored picture that `orientation` turns back into `upright`.
Picture stored_for(const Picture& upright, std::uint16_t orientation) {
  Picture p = upright;
  const std::uint16_t inverse = orientation == 6 ? 8 : orientation == 8 ? 6 : orientation;
  apply_orientation(p, inverse);
  return p;
}

std::uint64_t hash_of(const Picture& p) { return difference_hash(to_grey(p.view())); }

// Hashes of lossy copies of one picture stay within a few bits; a turned or
// mirrored picture is far away.
constexpr int kClose = 4;

class ImageAnalysisTest : public ImageTest {
 protected:
  TempDir dir;
  const Picture upright = pattern_picture(240, 160);
};

TEST_F(ImageAnalysisTest, JpegWithExifOrientationIsTurnedUpright) {
  for (std::uint16_t o : {3, 6, 8}) {
    const auto path = dir / ("turned" + std::to_string(o) + ".jpg");
    testing::write_bytes(path, jpeg_bytes(stored_for(upright, o)));
    run_tool("exiftool -q -overwrite_original -Orientation#=" + std::to_string(o) + " " + quoted(path));
    const ImageAnalysis a = analyse_image(path);
    ASSERT_TRUE(a.phash && a.blur) << o;
    EXPECT_EQ(a.size, (ImageSize{240, 160})) << o;
    EXPECT_LE(popcount64(*a.phash ^ hash_of(upright)), kClose) << o;
    EXPECT_GT(popcount64(*a.phash ^ hash_of(stored_for(upright, o))), 12) << o;
    EXPECT_FALSE(a.preview_jpeg);
    EXPECT_FALSE(a.taken);
  }
}

TEST_F(ImageAnalysisTest, OtherFormatsDecodeByExtension) {
  const auto png = dir / "source.png";
  testing::write_bytes(dir / "source.jpg", jpeg_bytes(upright, 100));
  run_tool("convert " + quoted(dir / "source.jpg") + " " + quoted(png));
  for (const char* ext : {"png", "gif", "bmp", "tif", "webp"}) {
    const auto path = dir / (std::string("photo.") + ext);
    if (std::string(ext) != "png") run_tool("convert " + quoted(png) + " " + quoted(path));
    const ImageAnalysis a = analyse_image(std::string(ext) == "png" ? png : path);
    ASSERT_TRUE(a.phash) << ext;
    EXPECT_EQ(a.size, (ImageSize{240, 160})) << ext;
    // GIF quantises to 256 colours; the others keep the picture closely.
    EXPECT_LE(popcount64(*a.phash ^ hash_of(upright)), std::string(ext) == "gif" ? 8 : kClose) << ext;
    // Only a TIFF, which the page cannot show, gets a grid preview.
    EXPECT_EQ(a.preview_jpeg.has_value(), std::string(ext) == "tif") << ext;
  }
}

TEST_F(ImageAnalysisTest, TiffPixelsAreTakenInStoredOrderThenTurned) {
  const auto src = dir / "stored.png";
  testing::write_bytes(dir / "stored.jpg", jpeg_bytes(stored_for(upright, 6), 100));
  run_tool("convert " + quoted(dir / "stored.jpg") + " " + quoted(src));
  const auto tif = dir / "turned.tif";
  run_tool("convert " + quoted(src) + " -orient RightTop " + quoted(tif));
  const ImageAnalysis a = analyse_image(tif);
  ASSERT_TRUE(a.phash);
  EXPECT_EQ(a.size, (ImageSize{240, 160}));
  EXPECT_LE(popcount64(*a.phash ^ hash_of(upright)), kClose);
}

TEST_F(ImageAnalysisTest, FilesThatCannotBeDecodedGiveTheEmptyAnalysis) {
  const auto png = dir / "real.png";
  run_tool("convert -size 64x48 gradient:red-blue " + quoted(png));
  const auto misnamed = dir / "photo.jpg";
  std::filesystem::copy_file(png, misnamed);
  const auto avif = dir / "shot.avif";
  const auto jpg = dir / "for-avif.jpg";
  testing::write_bytes(jpg, jpeg_bytes(upright));
  run_tool("heif-enc -A -q 50 " + quoted(jpg) + " -o " + quoted(avif));
  const auto empty = dir / "empty.webp";
  testing::write_bytes(empty, {});
  for (const auto& p : {misnamed, avif, empty, dir / "missing.png", dir / "missing.cr2", dir / "missing.heic"}) {
    const ImageAnalysis a = analyse_image(p);
    EXPECT_FALSE(a.phash || a.blur || a.taken || a.preview_jpeg || a.size) << p;
  }
}

// A RAW file as cameras write them, in miniature: TIFF directories stating the
// sensor size, orientation and capture time, a thumbnail and a larger rendition.
std::vector<std::uint8_t> fake_raw(const std::vector<std::uint8_t>& rendition, std::uint16_t orientation) {
  testing::TiffBuilder t;
  const auto date = t.add_text("2021:07:04 18:30:00");
  const auto exif = t.add_ifd({{36867, testing::kTiffAscii, 20, date}});
  const auto full = t.add_ifd({{256, testing::kTiffLong, 1, 6000}, {257, testing::kTiffLong, 1, 4000}});
  t.set_first(t.add_ifd({{256, testing::kTiffShort, 1, 160},
                         {257, testing::kTiffShort, 1, 120},
                         {274, testing::kTiffShort, 1, orientation},
                         {330, testing::kTiffLong, 1, full},
                         {34665, testing::kTiffLong, 1, exif}}));
  t.add_blob(jpeg_bytes(pattern_picture(16, 12)));
  t.add_blob(rendition);
  t.add_blob(std::vector<std::uint8_t>(4096, 0x55));
  return t.bytes();
}

TEST_F(ImageAnalysisTest, RawRoadUsesTheLargestRenditionAndTheTiffOrientation) {
  const auto path = dir / "shot.NEF";
  testing::write_bytes(path, fake_raw(jpeg_bytes(stored_for(upright, 6)), 6));
  const ImageAnalysis a = analyse_image(path);
  ASSERT_TRUE(a.phash && a.blur);
  EXPECT_EQ(a.size, (ImageSize{4000, 6000}));  // the TIFF size, turned
  EXPECT_EQ(a.taken, 1625423400);
  EXPECT_LE(popcount64(*a.phash ^ hash_of(upright)), kClose);
  ASSERT_TRUE(a.preview_jpeg);
  const auto preview = decode_jpeg(*a.preview_jpeg);
  ASSERT_TRUE(preview);
  EXPECT_EQ(preview->width, 240u);
  EXPECT_EQ(preview->height, 160u);
  EXPECT_LE(popcount64(hash_of(*preview) ^ hash_of(upright)), kClose);
}

TEST_F(ImageAnalysisTest, RawWithoutAUsableRenditionKeepsItsCaptureTime) {
  auto broken = jpeg_bytes(upright);
  broken.resize(400);  // the header survives, the picture does not
  broken.insert(broken.end(), 2000, 0x00);
  for (const auto& rendition : {std::vector<std::uint8_t>{}, broken}) {
    auto bytes = fake_raw(rendition, 1);
    // Drop the thumbnail too: overwrite every start-of-image marker but the broken one.
    const auto thumb = jpeg_bytes(pattern_picture(16, 12));
    const auto at = std::search(bytes.begin(), bytes.end(), thumb.begin(), thumb.end());
    ASSERT_NE(at, bytes.end());
    *(at + 1) = 0x00;
    const auto path = dir / "shot.cr2";
    testing::write_bytes(path, bytes);
    const ImageAnalysis a = analyse_image(path);
    EXPECT_FALSE(a.phash || a.blur || a.preview_jpeg || a.size);
    EXPECT_EQ(a.taken, 1625423400);
    // The photo's size then comes from the header (IFD0), not from the TIFF walk.
    const Photo photo = read_photo_info(path, a, path.native());
    EXPECT_EQ(photo.width, 160u);
    EXPECT_EQ(photo.height, 120u);
    EXPECT_EQ(photo.taken, 1625423400);
  }
}

// A JPEG whose EXIF segment is written by hand, so the Orientation can be a LONG.
std::vector<std::uint8_t> jpeg_with_exif_orientation(const Picture& p, std::uint16_t type, std::uint32_t value) {
  testing::TiffBuilder exif;
  exif.set_first(exif.add_ifd({{274, type, 1, value}}));
  std::vector<std::uint8_t> app1 = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
  app1.insert(app1.end(), exif.bytes().begin(), exif.bytes().end());
  const std::size_t len = app1.size() - 2;
  app1[2] = static_cast<std::uint8_t>(len >> 8), app1[3] = static_cast<std::uint8_t>(len);
  auto jpeg = jpeg_bytes(p);
  jpeg.insert(jpeg.begin() + 2, app1.begin(), app1.end());
  return jpeg;
}

TEST_F(ImageAnalysisTest, ExifOrientationMayBeShortOrLongWhileTheRawWalkTakesOnlyShort) {
  const Picture stored = stored_for(upright, 6);
  for (std::uint16_t type : {testing::kTiffShort, testing::kTiffLong}) {
    const auto path = dir / ("long" + std::to_string(type) + ".jpg");
    // A LONG keeps its low 16 bits: 0x10006 reads as 6.
    testing::write_bytes(path, jpeg_with_exif_orientation(stored, type, type == testing::kTiffLong ? 0x10006 : 6));
    EXPECT_EQ(read_exif_orientation(path), 6) << type;
    const ImageAnalysis a = analyse_image(path);
    EXPECT_EQ(a.size, (ImageSize{240, 160})) << type;
  }
  // The same LONG value in a RAW file's own directories leaves it unturned.
  testing::TiffBuilder t;
  t.set_first(t.add_ifd({{274, testing::kTiffLong, 1, 6}}));
  t.add_blob(jpeg_bytes(stored));
  t.add_blob(std::vector<std::uint8_t>(2048, 0));
  const auto raw = dir / "long.orf";
  testing::write_bytes(raw, t.bytes());
  const ImageAnalysis a = analyse_image(raw);
  ASSERT_TRUE(a.phash);
  EXPECT_LE(popcount64(*a.phash ^ hash_of(stored)), kClose);
}

TEST_F(ImageAnalysisTest, HeifRoadDecodesTurnsAndMakesAPreview) {
  const auto jpg = dir / "stored.jpg";
  testing::write_bytes(jpg, jpeg_bytes(stored_for(upright, 8), 100));
  run_tool("exiftool -q -overwrite_original -Orientation#=8 " + quoted(jpg));
  const auto heic = dir / "shot.HEIC";
  run_tool("heif-enc -q 90 " + quoted(jpg) + " -o " + quoted(heic));
  const ImageAnalysis a = analyse_image(heic);
  ASSERT_TRUE(a.phash && a.blur);
  EXPECT_EQ(a.size, (ImageSize{240, 160}));
  EXPECT_LE(popcount64(*a.phash ^ hash_of(upright)), kClose);
  ASSERT_TRUE(a.preview_jpeg);
  const auto preview = decode_jpeg(*a.preview_jpeg);
  ASSERT_TRUE(preview);
  EXPECT_EQ(preview->width, 240u);
  EXPECT_FALSE(a.taken);
}

TEST_F(ImageAnalysisTest, GridPreviewIsShrunkFromALargeRendition) {
  const auto path = dir / "big.dng";
  testing::write_bytes(path, fake_raw(jpeg_bytes(pattern_picture(3000, 2000), 80), 1));
  const ImageAnalysis a = analyse_image(path);
  ASSERT_TRUE(a.preview_jpeg);
  const auto preview = read_jpeg_header(*a.preview_jpeg);
  ASSERT_TRUE(preview);
  EXPECT_EQ(preview->width, 1600u);
  EXPECT_EQ(preview->height, 1067u);
}

// The score and hash are the picture's, whatever file holds it: a JPEG scores
// as a lossless PNG of its decoded pixels does, and both as the definition
// gives from the whole picture, at widths where a shrink to 1024 columns is
// exact or borderline, and for a picture EXIF turns upright.
TEST_F(ImageAnalysisTest, AJpegAndAPngOfItsPixelsScoreAsTheWholePictureDoes) {
  struct Case {
    std::uint32_t w, h;
    std::uint16_t orientation;
  };
  const Case cases[] = {{2048, 1153, 1}, {4096, 771, 1}, {1025, 513, 1}, {2049, 1367, 6}, {1367, 2049, 3}};
  for (const Case& c : cases) {
    const std::string name = std::to_string(c.w) + "x" + std::to_string(c.h) + "-" + std::to_string(c.orientation);
    const auto jpg = dir / (name + ".jpg");
    const auto jpeg = testing::turbojpeg_bytes(testing::detailed_picture(c.w, c.h, 3), TJSAMP_420, 0);
    testing::write_bytes(jpg, jpeg);
    if (c.orientation != 1) {
      run_tool("exiftool -q -overwrite_original -Orientation#=" + std::to_string(c.orientation) + " " + quoted(jpg));
    }
    // The PNG holds the decoded pixels already upright.
    Picture upright = testing::turbojpeg_picture(jpeg);
    ASSERT_EQ(upright.channels, 3u);
    apply_orientation(upright, c.orientation);
    const auto ppm = dir / (name + ".ppm");
    std::string header = "P6\n" + std::to_string(upright.width) + " " + std::to_string(upright.height) + "\n255\n";
    std::vector<std::uint8_t> ppm_bytes(header.begin(), header.end());
    ppm_bytes.insert(ppm_bytes.end(), upright.pixels.data(), upright.pixels.data() + upright.pixels.size());
    testing::write_bytes(ppm, ppm_bytes);
    const auto png = dir / (name + ".png");
    run_tool("convert " + quoted(ppm) + " -strip PNG24:" + quoted(png));

    const Picture grey = to_grey(upright.view());
    const double score = sharpness_score(grey);
    const std::uint64_t hash = difference_hash(grey);
    ASSERT_GT(score, 100.0);
    for (const auto& path : {jpg, png}) {
      const ImageAnalysis a = analyse_image(path);
      ASSERT_TRUE(a.phash && a.blur) << path;
      EXPECT_EQ(a.size, (ImageSize{upright.width, upright.height})) << path;
      EXPECT_NEAR(*a.blur / score, 1.0, 0.01) << path << ": " << *a.blur << " against " << score;
      EXPECT_LE(popcount64(*a.phash ^ hash), 1) << path;
    }
  }
}

TEST_F(ImageAnalysisTest, APngDeclaringTwentyThousandSquaredIsRefusedBeforeAllocating) {
  const auto path = dir / "bomb.png";
  testing::write_bytes(path, testing::palette_png_of_zeros(20000, 20000));
  ASSERT_LT(std::filesystem::file_size(path), 4u << 20);
  const auto decoded = decode_png_file(path);
  ASSERT_FALSE(decoded);
  EXPECT_EQ(decoded.error(), allocation_limit_text());
  const ImageAnalysis a = analyse_image(path);
  EXPECT_FALSE(a.phash || a.size);
  // 20000 × 20000 × 3 bytes would be 1.2 GB; nothing near that was ever held.
  // The sanitizers' own shadow memory makes the process peak meaningless there.
#ifndef __SANITIZE_ADDRESS__
  rusage usage{};
  ASSERT_EQ(getrusage(RUSAGE_SELF, &usage), 0);
  EXPECT_LT(usage.ru_maxrss, 400 * 1024);  // KiB
#endif
  // Below the limit the same construction decodes: the refusal is the limit's.
  const auto small = dir / "small.png";
  testing::write_bytes(small, testing::palette_png_of_zeros(300, 200));
  const auto ok = decode_png_file(small);
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(ok->width, 300u);
  EXPECT_EQ(ok->pixels[0], 10);
}

}  // namespace
}  // namespace tavrek

/*
 * Checks that `decode_heif_bytes` gives the same pixels as libheif decoding straight to
 * interleaved 8-bit RGB, at 0 and at 4 threads. The HEIC inputs are made with external tools:
 * `convert`, `heif-enc` and a grid-making script. The grid test also checks that
 * `read_bmff_primary` flags grid images and reports their sizes.
 */
#include "image/heif_decoder.h"

#include <gtest/gtest.h>
#include <libheif/heif.h>

#include <cstdlib>
#include <cstring>

#include "image/bmff.h"
#include "image/file_bytes.h"
#include "image/image_fixtures.h"

namespace tavrek {
namespace {

using testing::jpeg_bytes;
using testing::pattern_picture;
using testing::quoted;
using testing::run_tool;

// libheif's own interleaved 8-bit RGB of the primary image, asked for directly.
Picture libheif_rgb(const std::vector<std::uint8_t>& bytes) {
  // Only the decode error is checked; if decoding fails, `out` stays default-constructed, and the
  // callers' width assertions then fail.
  heif_context* ctx = heif_context_alloc();
  heif_context_read_from_memory_without_copy(ctx, bytes.data(), bytes.size(), nullptr);
  heif_image_handle* handle = nullptr;
  heif_context_get_primary_image_handle(ctx, &handle);
  heif_image* image = nullptr;
  const heif_error err = heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr);
  Picture out;
  if (err.code == heif_error_Ok) {
    out = Picture::unset(static_cast<std::uint32_t>(heif_image_get_width(image, heif_channel_interleaved)),
                         static_cast<std::uint32_t>(heif_image_get_height(image, heif_channel_interleaved)), 3);
    int stride = 0;
    const std::uint8_t* data = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
    // Rows are copied one at a time because libheif's stride can exceed the packed row length.
    for (std::uint32_t y = 0; y < out.height; ++y) std::memcpy(out.row(y), data + y * stride, out.row_bytes());
    // The image exists only after a successful decode, while the handle and context are released
    // in every case.
    heif_image_release(image);
  }
  heif_image_handle_release(handle);
  heif_context_free(ctx);
  return out;
}

class HeifDecoderTest : public testing::ImageFilesTest {};

// 8-bit pictures come as libheif's planes, deeper ones as its 8-bit
// interleaved RGB; either way the samples are the ones libheif gives when asked
// for interleaved RGB, alpha dropped.
TEST_F(HeifDecoderTest, PixelsAreLibheifsInterleavedRgb) {
  // Source pictures are 333 × 250: a JPEG and a 16-bit PNG.
  const auto [jpg, png16] = testing::write_heic_sources(dir.path(), 333, 250);
  const auto rgba = dir / "source-alpha.png";
  // Adds an alpha channel at 40%; the comparison expects alpha to be dropped.
  run_tool("convert " + quoted(jpg) + " -alpha set -channel A -evaluate set 40% +channel PNG32:" + quoted(rgba));
  struct Case {
    std::string name;
    std::filesystem::path source;
    std::string options;
    bool planes;
  };
  // The 8-bit sources are expected to come as planes; the 10-bit one, made from the 16-bit PNG, is
  // not.
  const Case cases[] = {
      {"420", jpg, "-p chroma=420", true},
      {"444", jpg, "-p chroma=444", true},
      {"alpha", rgba, "", true},
      {"10bit", png16, "", false},
  };
  for (const Case& c : cases) {
    const auto heic = dir / ("shot-" + c.name + ".heic");
    run_tool("heif-enc -q 60 " + c.options + " " + quoted(c.source) + " -o " + quoted(heic));
    const auto bytes = read_file_bytes(heic);
    ASSERT_TRUE(bytes);
    const Picture expected = libheif_rgb(*bytes);
    ASSERT_EQ(expected.width, 333u) << c.name;
    // Both thread counts must match libheif exactly.
    for (int threads : {0, 4}) {
      const auto picture = decode_heif_bytes(*bytes, threads);
      ASSERT_TRUE(picture) << c.name << ": " << picture.error();
      EXPECT_EQ(std::holds_alternative<RgbPlanes>(picture->pixels()), c.planes) << c.name;
      EXPECT_EQ(picture->width(), expected.width);
      EXPECT_EQ(picture->height(), expected.height);
      EXPECT_TRUE(picture->rgb().pixels == expected.pixels) << c.name << ", threads " << threads;
    }
  }
}

// A grid of separately coded tiles, as phones store photos (made by the bench
// script, since heif-enc codes one picture only): its tiles decode on libheif's
// threads, each without libde265 workers of its own, to libheif's pixels.
TEST_F(HeifDecoderTest, GridImageIsKnownAndDecodesToLibheifsPixels) {
  // This variable points to the source tree that holds the grid script; the test fails when it is
  // unset.
  const char* source_dir = std::getenv("TAVREK_SOURCE_DIR");
  ASSERT_NE(source_dir, nullptr);
  const auto jpg = dir / "source.jpg";
  testing::write_bytes(jpg, jpeg_bytes(pattern_picture(700, 500), 92));
  const auto grid = dir / "grid.heic";
  const auto single = dir / "single.heic";
  run_tool("python3 " + quoted(std::filesystem::path(source_dir) / "bench" / "make_grid_heic.py") + " " +
           quoted(jpg) + " " + quoted(grid) + " 256");
  run_tool("heif-enc -q 60 " + quoted(jpg) + " -o " + quoted(single));
  const auto single_bytes = read_file_bytes(single);
  ASSERT_TRUE(single_bytes);
  // A picture coded as a single image must not be reported as a grid.
  EXPECT_FALSE(read_bmff_primary(*single_bytes)->grid);

  const auto bytes = read_file_bytes(grid);
  ASSERT_TRUE(bytes);
  const auto primary = read_bmff_primary(*bytes);
  ASSERT_TRUE(primary);
  EXPECT_TRUE(primary->grid);
  // Both the primary item's size and the grid's output size must be the 700 × 500 of the source.
  EXPECT_EQ(primary->ispe, (ImageSize{700, 500}));
  EXPECT_EQ(primary->grid_output, (ImageSize{700, 500}));
  const Picture expected = libheif_rgb(*bytes);
  ASSERT_EQ(expected.width, 700u);
  ASSERT_EQ(expected.height, 500u);
  for (int threads : {0, 4}) {
    const auto picture = decode_heif_bytes(*bytes, threads);
    ASSERT_TRUE(picture) << picture.error();
    EXPECT_TRUE(picture->rgb().pixels == expected.pixels) << "threads " << threads;
  }
}

}  // namespace
}  // namespace tavrek

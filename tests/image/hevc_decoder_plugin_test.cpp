#include "image/hevc_decoder_plugin.h"

#include <gtest/gtest.h>

#include <cstring>

#include "image/file_bytes.h"
#include "image/heif_decoder.h"
#include "image/image_fixtures.h"

namespace tavrek {
namespace {

using testing::jpeg_bytes;
using testing::pattern_picture;
using testing::quoted;
using testing::run_tool;

class HevcPluginTest : public testing::ImageFilesTest {};

// The threaded decoder must give the very pixels of libheif's own one, in
// 4:4:4 and 4:2:0 and at 10 bits (from a 16-bit PNG), for a picture of many
// coding rows and a width that is no multiple of the coding block.
TEST_F(HevcPluginTest, ThreadedDecodeGivesTheSamePixelsAsLibheifsOwn) {
  const auto [jpg, png16] = testing::write_heic_sources(dir.path(), 1000, 700);
  for (const std::string kind : {"444", "420", "10bit"}) {
    const auto heic = dir / ("shot-" + kind + ".heic");
    run_tool(kind == "10bit" ? "heif-enc -q 70 " + quoted(png16) + " -o " + quoted(heic)
                             : "heif-enc -q 70 -p chroma=" + kind + " " + quoted(jpg) + " -o " + quoted(heic));
    const auto bytes = read_file_bytes(heic);
    ASSERT_TRUE(bytes);
    const auto own = decode_heif_bytes(*bytes, 0);
    const auto threaded = decode_heif_bytes(*bytes, 4);
    ASSERT_TRUE(own) << own.error();
    ASSERT_TRUE(threaded) << threaded.error();
    const Picture a = own->rgb(), b = threaded->rgb();
    ASSERT_EQ(a.width, 1000u);
    ASSERT_EQ(a.height, 700u);
    ASSERT_EQ(b.width, a.width);
    ASSERT_EQ(b.height, a.height);
    EXPECT_TRUE(a.pixels == b.pixels) << kind;
  }
}

TEST_F(HevcPluginTest, DamagedStreamIsAnErrorNotACrash) {
  const auto jpg = dir / "source.jpg";
  testing::write_bytes(jpg, jpeg_bytes(pattern_picture(640, 480), 92));
  const auto heic = dir / "shot.heic";
  run_tool("heif-enc -q 70 " + quoted(jpg) + " -o " + quoted(heic));
  auto bytes = read_file_bytes(heic);
  ASSERT_TRUE(bytes);
  // Cut inside the coded picture, and separately scribble over its middle.
  std::vector<std::uint8_t> cut(bytes->begin(), bytes->begin() + static_cast<std::ptrdiff_t>(bytes->size() * 2 / 3));
  std::vector<std::uint8_t> scribbled = *bytes;
  for (std::size_t i = scribbled.size() / 2; i < scribbled.size() / 2 + 400 && i < scribbled.size(); ++i) {
    scribbled[i] = static_cast<std::uint8_t>(i * 37);
  }
  for (const auto* b : {&cut, &scribbled}) {
    const auto own = decode_heif_bytes(*b, 0);
    const auto threaded = decode_heif_bytes(*b, 4);
    EXPECT_EQ(own.has_value(), threaded.has_value());
  }
}

TEST(HevcPlugin, ThreadCountsRoundDown) {
  EXPECT_EQ(threaded_hevc_plugin(-1), threaded_hevc_plugin(0));
  EXPECT_NE(threaded_hevc_plugin(0), threaded_hevc_plugin(1));
  EXPECT_EQ(threaded_hevc_plugin(3), threaded_hevc_plugin(2));
  EXPECT_EQ(threaded_hevc_plugin(7), threaded_hevc_plugin(4));
  EXPECT_EQ(threaded_hevc_plugin(64), threaded_hevc_plugin(8));
  EXPECT_NE(threaded_hevc_plugin(8), threaded_hevc_plugin(4));
}

}  // namespace
}  // namespace tavrek

/*
 * Tests `find_embedded_jpeg`, which finds a JPEG inside a larger byte buffer. It picks the start
 * with the largest pixel area and keeps the earlier one on a tie. The span it returns runs from
 * the chosen start to the end of the data. It needs at least 1024 bytes from a start to the end,
 * and it passes over starts whose header `read_jpeg_header` refuses.
 */
#include "image/embedded_jpeg.h"

#include <gtest/gtest.h>

#include "image/image_fixtures.h"

namespace tavrek {
namespace {

using testing::jpeg_bytes;
using testing::pattern_picture;

std::vector<std::uint8_t> filler(std::size_t n, std::uint8_t v = 0x11) { return std::vector<std::uint8_t>(n, v); }

void append(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& b) { out.insert(out.end(), b.begin(), b.end()); }

// `value()` throws if the header cannot be read, which fails the test.
std::uint32_t width_of(std::span<const std::uint8_t> jpeg) { return read_jpeg_header(jpeg).value().width; }

TEST(EmbeddedJpeg, TheLargestPictureWinsWhereverItLies) {
  const auto thumb = jpeg_bytes(pattern_picture(160, 120));
  const auto large = jpeg_bytes(pattern_picture(640, 480));
  for (bool large_first : {true, false}) {
    std::vector<std::uint8_t> raw = filler(300);
    append(raw, large_first ? large : thumb);
    append(raw, filler(500));
    append(raw, large_first ? thumb : large);
    append(raw, filler(2000));
    const auto found = find_embedded_jpeg(raw);
    ASSERT_TRUE(found);
    EXPECT_EQ(width_of(*found), 640u);
    // The part runs from the chosen marker to the end of the data.
    EXPECT_EQ(found->data() + found->size(), raw.data() + raw.size());
  }
}

TEST(EmbeddedJpeg, EqualAreasKeepTheEarlier) {
  const auto a = jpeg_bytes(pattern_picture(200, 100));
  // 200 × 100 and 100 × 200 both have an area of 20,000, so the first, at offset 64, must win.
  const auto b = jpeg_bytes(pattern_picture(100, 200));
  std::vector<std::uint8_t> raw = filler(64);
  append(raw, a);
  append(raw, b);
  append(raw, filler(1024));
  const auto found = find_embedded_jpeg(raw);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->data(), raw.data() + 64);
}

TEST(EmbeddedJpeg, AStartNeedsAtLeast1024BytesToTheEnd) {
  const auto tiny = jpeg_bytes(pattern_picture(16, 16));
  ASSERT_LT(tiny.size(), 1023u);
  // `tail` counts bytes from the start of `tiny` to the end of the data: 1023 finds nothing, and
  // 1024 finds the picture.
  for (std::size_t tail : {1023u, 1024u}) {
    std::vector<std::uint8_t> raw = filler(40);
    append(raw, tiny);
    append(raw, filler(tail - tiny.size()));
    ASSERT_EQ(raw.size() - 40, tail);
    const auto found = find_embedded_jpeg(raw);
    EXPECT_EQ(found.has_value(), tail == 1024u) << tail;
  }
}

TEST(EmbeddedJpeg, MarkersWhoseHeaderIsRefusedArePassedBy) {
  // A start-of-image marker followed by 0x00 gives a header that is refused, followed by 3000
  // bytes of 0xFF.
  std::vector<std::uint8_t> raw = {0xFF, 0xD8, 0xFF, 0x00, 0x01, 0x02};
  append(raw, filler(3000, 0xFF));
  EXPECT_FALSE(find_embedded_jpeg(raw));
  const auto good = jpeg_bytes(pattern_picture(32, 24));
  append(raw, good);
  append(raw, filler(1024));
  const auto found = find_embedded_jpeg(raw);
  ASSERT_TRUE(found);
  EXPECT_EQ(width_of(*found), 32u);
  // Empty input finds nothing.
  EXPECT_FALSE(find_embedded_jpeg({}));
}

}  // namespace
}  // namespace tavrek

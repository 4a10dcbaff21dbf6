#include <gtest/gtest.h>

#include "image/image_decoders.h"
#include "image/image_fixtures.h"

namespace tavrek {
namespace {

using testing::quoted;
using testing::run_tool;

// The picture is the stored samples: colour under unassociated alpha comes
// as written, not multiplied by the alpha; associated alpha's colour samples
// were stored multiplied and come as stored too.
TEST(TiffDecoder, ColourUnderAlphaIsTakenAsStored) {
  testing::TempDir dir;
  struct Case {
    const char* alpha;
    int depth;
    std::uint8_t r, g, b;  // what the file stores, at 8 bits
  };
  const Case cases[] = {
      {"unassociated", 8, 200, 100, 50}, {"unassociated", 16, 200, 100, 50}, {"associated", 8, 100, 50, 25}};
  for (const Case& c : cases) {
    const auto path = dir / (std::string(c.alpha) + std::to_string(c.depth) + ".tif");
    run_tool("convert -size 6x5 xc:'rgba(200,100,50,0.5)' -depth " + std::to_string(c.depth) +
             " -define tiff:alpha=" + c.alpha + " " + quoted(path));
    const auto p = decode_tiff_file(path);
    ASSERT_TRUE(p) << p.error();
    ASSERT_EQ(p->channels, 4u);
    const std::uint8_t* px = p->row(4) + 4 * 5;
    EXPECT_NEAR(px[0], c.r, 1) << c.alpha << " " << c.depth;
    EXPECT_NEAR(px[1], c.g, 1) << c.alpha << " " << c.depth;
    EXPECT_NEAR(px[2], c.b, 1) << c.alpha << " " << c.depth;
    EXPECT_NEAR(px[3], 128, 1) << c.alpha << " " << c.depth;
  }
}

}  // namespace
}  // namespace tavrek

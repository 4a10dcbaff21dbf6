#include "scan/decode_estimate.h"

#include <gtest/gtest.h>

#include "image/image_fixtures.h"
#include "info/header_size.h"
#include "support/temp_dir.h"

namespace tavrek {
namespace {

using testing::quoted;
using testing::run_tool;
using testing::TempDir;

TEST(DecodeEstimate, FollowsWhatTheDecodeOfEachKindHoldsAndTakes) {
  TempDir dir;
  const auto baseline = dir / "base.jpg", progressive = dir / "prog.jpg", png = dir / "flat.png";
  run_tool("convert -size 4000x3000 gradient:red-blue -quality 80 " + quoted(baseline));
  run_tool("convert " + quoted(baseline) + " -interlace JPEG " + quoted(progressive));
  run_tool("convert -size 4000x3000 xc:grey " + quoted(png));

  const auto facts = read_header_facts(progressive);
  ASSERT_TRUE(facts);
  EXPECT_TRUE(facts->progressive_jpeg);
  EXPECT_EQ(facts->size, (ImageSize{4000, 3000}));
  ASSERT_TRUE(read_header_facts(baseline));
  EXPECT_FALSE(read_header_facts(baseline)->progressive_jpeg);

  const auto need = [](const std::filesystem::path& p) {
    return estimate_decode(p, std::filesystem::file_size(p)).need;
  };
  constexpr std::uint64_t kMegapixels12 = 4000ull * 3000;
  // A baseline JPEG is shrunk while decoded; a progressive one goes through
  // whole-picture coefficient buffers; a PNG is decoded whole.
  EXPECT_LT(need(baseline) * 3, need(png));
  EXPECT_GE(need(progressive), 4 * kMegapixels12);
  EXPECT_GE(need(png), 4 * kMegapixels12);
  // A file whose header cannot be read may still decode to anything: it counts
  // as the largest need there is.
  const auto junk = dir / "junk.jpg";
  testing::write_bytes(junk, std::vector<std::uint8_t>(1000, 0x55));
  EXPECT_EQ(need(junk), kUnknownNeed);

  // The order of the costs: a progressive JPEG above a baseline one of the
  // same size, and nothing to decode costs nothing.
  const auto cost = [](const std::filesystem::path& p) {
    return estimate_decode(p, std::filesystem::file_size(p)).cost;
  };
  EXPECT_GT(cost(progressive), 4 * cost(baseline));
  EXPECT_EQ(cost(junk), 0u);
}

}  // namespace
}  // namespace tavrek

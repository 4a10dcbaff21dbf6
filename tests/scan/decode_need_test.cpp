// Tiny files that decode to large pictures: the decode estimate and the
// allocation limit take the size each decoder itself will make, not a header
// fact the decoder does not use.
#include <gtest/gtest.h>

#include "image/bmff.h"
#include "image/file_bytes.h"
#include "image/heif_decoder.h"
#include "image/image_analysis.h"
#include "image/image_decoders.h"
#include "image/image_fixtures.h"
#include "image/tiff_builder.h"
#include "image/tiff_open.h"
#include "scan/decode_estimate.h"

namespace tavrek {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using testing::TiffBuilder;
using testing::TiffEntry;

void put(Bytes& b, std::uint64_t v, int n) {
  for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A GIF without a logical screen size whose one frame, two pixels wide, lies
// at (left, top); its image data stops short.
Bytes screenless_gif(std::uint16_t left, std::uint16_t top) {
  Bytes b = {'G', 'I', 'F', '8', '9', 'a'};
  put(b, 0, 2), put(b, 0, 2), b.push_back(0), b.push_back(0), b.push_back(0);
  b.push_back(0x2C), put(b, left, 2), put(b, top, 2), put(b, 2, 2), put(b, 2, 2);
  b.push_back(0x80);  // a local colour table of two entries
  b.insert(b.end(), {0, 0, 0, 255, 255, 255});
  b.insert(b.end(), {2, 2, 0x4C});
  return b;
}

// An RGB TIFF of w × h in one strip that the file does not hold (libtiff cuts
// an uncompressed one into strips of a few rows; a compressed one stays whole).
// `size_type` is the type of the size tags; `shadow` adds a second, smaller
// pair after them, which libtiff passes over.
Bytes classic_tiff(std::uint32_t w, std::uint32_t h, std::uint16_t size_type, bool shadow,
                   std::uint16_t compression = 1) {
  TiffBuilder t;
  const std::uint32_t bits = t.add_blob({8, 0, 8, 0, 8, 0});
  std::vector<TiffEntry> e = {{256, size_type, 1, w}};
  if (shadow) e.push_back({256, testing::kTiffShort, 1, 16});
  e.push_back({257, size_type, 1, h});
  if (shadow) e.push_back({257, testing::kTiffShort, 1, 16});
  for (const TiffEntry& rest : {TiffEntry{258, testing::kTiffShort, 3, bits}, TiffEntry{259, testing::kTiffShort, 1, compression},
                                TiffEntry{262, testing::kTiffShort, 1, 2}, TiffEntry{273, testing::kTiffLong, 1, 4096},
                                TiffEntry{277, testing::kTiffShort, 1, 3}, TiffEntry{278, testing::kTiffLong, 1, h},
                                TiffEntry{279, testing::kTiffLong, 1, w * h * 3}}) {
    e.push_back(rest);
  }
  t.set_first(t.add_ifd(e));
  return t.bytes();
}

// The same as a BigTIFF: 64-bit offsets and counts, 20-byte entries.
Bytes big_tiff(std::uint32_t w, std::uint32_t h) {
  Bytes b = {'I', 'I', 43, 0, 8, 0, 0, 0};
  put(b, 16, 8);
  const std::vector<std::array<std::uint64_t, 4>> e = {{256, 4, 1, w}, {257, 4, 1, h},       {258, 3, 1, 8},
                                                       {259, 3, 1, 1}, {262, 3, 1, 2},       {273, 16, 1, 4096},
                                                       {277, 3, 1, 3}, {278, 4, 1, h},       {279, 16, 1, std::uint64_t{w} * h * 3}};
  put(b, e.size(), 8);
  for (const auto& [tag, type, count, value] : e) put(b, tag, 2), put(b, type, 2), put(b, count, 8), put(b, value, 8);
  put(b, 0, 8);
  return b;
}

class DecodeNeedTest : public testing::ImageFilesTest {
 protected:
  fs::path file(const std::string& name, const Bytes& b) {
    testing::write_bytes(dir / name, b);
    return dir / name;
  }
  std::uint64_t need(const fs::path& p) { return estimate_decode(p, fs::file_size(p)).need; }
};

TEST_F(DecodeNeedTest, AGifWithoutAScreenIsAsLargeAsItsFrameReaches) {
  const auto gif = file("g.gif", screenless_gif(6000, 4000));
  const auto n = gif_decode_need(gif);
  ASSERT_TRUE(n) << n.error();
  EXPECT_EQ(n->pixels, 6002ull * 4002);
  EXPECT_GE(need(gif), 4 * n->pixels);
  EXPECT_FALSE(analyse_image(gif).phash);
  // The frame is read whole before it is drawn: interlaced rows land where a
  // plain file puts them.
  const auto plain = dir / "plain.gif", interlaced = dir / "interlaced.gif";
  testing::run_tool("convert -size 40x30 gradient:red-blue +dither -colors 64 " + testing::quoted(plain));
  testing::run_tool("convert " + testing::quoted(plain) + " -interlace GIF " + testing::quoted(interlaced));
  const auto a = decode_gif_file(plain), b = decode_gif_file(interlaced);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->width, 40u);
  EXPECT_TRUE(a->pixels == b->pixels);
  EXPECT_NE(a->row(0)[2], a->row(29)[2]) << "a ramp from top to bottom";
  // A canvas beyond the limit is refused before anything is allocated.
  const auto huge = file("h.gif", screenless_gif(60000, 60000));
  EXPECT_EQ(decode_gif_file(huge).error(), allocation_limit_text());
  EXPECT_LT(need(huge), 16u << 20);
}

TEST_F(DecodeNeedTest, TiffsAreMeasuredByLibtiffsOwnDirectory) {
  constexpr std::uint32_t w = 6000, h = 4000;
  struct Case {
    const char* name;
    Bytes bytes;
  };
  const std::vector<Case> cases = {
      {"plain.tif", classic_tiff(w, h, testing::kTiffLong, false)},
      {"slong.tif", classic_tiff(w, h, 9, false)},
      {"shadowed.tif", classic_tiff(w, h, testing::kTiffLong, true)},
      {"big.tif", big_tiff(w, h)},
  };
  for (const Case& c : cases) {
    const auto p = file(c.name, c.bytes);
    const auto n = tiff_file_decode_need(p);
    ASSERT_TRUE(n) << c.name << ": " << n.error();
    EXPECT_EQ(n->pixels, std::uint64_t{w} * h) << c.name;
    EXPECT_GE(n->bytes, 4 * n->pixels) << c.name;
    EXPECT_GE(need(p), n->bytes) << c.name;
    EXPECT_FALSE(analyse_image(p).phash) << c.name << ": its strip is not there";
  }
  // The RGBA picture and a whole-picture LZW strip beside it: beyond the limit
  // together, though the picture alone is not.
  const auto big = file("strip.tif", classic_tiff(10000, 10000, testing::kTiffLong, false, 5));
  ASSERT_TRUE(fits_allocation_limit(10000, 10000, 4));
  const auto refused = decode_tiff_file(big);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), allocation_limit_text());
  EXPECT_LT(need(big), 16u << 20);
}

TEST_F(DecodeNeedTest, AHeifGridIsAsLargeAsItsOutputNotItsIspe) {
  const char* source_dir = std::getenv("TAVREK_SOURCE_DIR");
  ASSERT_NE(source_dir, nullptr);
  const auto src = dir / "tile.png";
  testing::run_tool("convert -size 64x64 gradient:red-blue " + testing::quoted(src));
  const auto make = [&](const std::string& name, const std::string& states) {
    testing::run_tool("python3 " + testing::quoted(fs::path(source_dir) / "bench" / "make_grid_heic.py") + " " +
                      testing::quoted(src) + " " + testing::quoted(dir / name) + " 64 50 --states " + states);
    return dir / name;
  };
  const auto hostile = make("huge.heic", "20000x20000");
  const auto bytes = read_file_bytes(hostile);
  ASSERT_TRUE(bytes);
  const auto primary = read_bmff_primary(*bytes);
  ASSERT_TRUE(primary && primary->grid);
  EXPECT_EQ(primary->ispe, (ImageSize{64, 64}));
  EXPECT_EQ(primary->grid_output, (ImageSize{20000, 20000}));
  const auto decoded = decode_heif_bytes(*bytes, 0);
  ASSERT_FALSE(decoded);
  EXPECT_EQ(decoded.error(), allocation_limit_text());
  EXPECT_LT(need(hostile), 16u << 20) << "refused before it decodes";
  // Within the limit, the output size is what the estimate counts.
  const auto large = make("large.heic", "8000x6000");
  EXPECT_GE(need(large), 8000ull * 6000 * 3);
}

}  // namespace
}  // namespace tavrek

/*
 * Checks that read_header_size takes an image's width and height from its header bytes, given
 * either a path or bytes in memory. Most fixtures are made with ImageMagick, libheif's heif-enc or
 * the TiffBuilder and saved under names that point to another format, so only the content can
 * decide the format. The tests cover TIFF directories with several magic numbers, a JPEG whose
 * frame header comes after a large segment, and inputs that are damaged, unknown or missing. A
 * HEIF container built by hand checks the primary-item lookup through is_heif_family and
 * read_bmff_primary.
 */
#include "info/header_size.h"

#include <gtest/gtest.h>

#include "image/bmff.h"
#include "image/image_fixtures.h"
#include "image/tiff_builder.h"
#include "support/temp_dir.h"

namespace tavrek {
namespace {

using testing::quoted;
using testing::run_tool;
using testing::TempDir;

// Every test gets its own TempDir in dir, so the names the tests reuse never clash.
class HeaderSizeTest : public testing::ImageTest {
 protected:
  TempDir dir;
};

TEST_F(HeaderSizeTest, FormatsAreToldByContentNotName) {
  const auto src = dir / "src.jpg";
  // One 123 × 45 JPEG is the source of every conversion, so each format must report the same size.
  testing::write_bytes(src, testing::jpeg_bytes(testing::pattern_picture(123, 45)));
  // Every file gets a misleading name: the reader must look inside.
  const std::pair<const char*, const char*> made[] = {
      {"png", "a.gif"}, {"gif", "b.png"}, {"bmp", "c.jpg"}, {"tiff", "d.webp"}, {"webp", "e.tif"}, {"jpg", "f.bmp"}};
  for (auto [format, name] : made) {
    const auto p = dir / name;
    // The "format:" prefix makes ImageMagick write that format whatever the extension of p says.
    run_tool("convert " + quoted(src) + " " + format + ":" + quoted(p));
    const auto size = read_header_size(p);
    ASSERT_TRUE(size) << format << ": " << size.error();
    EXPECT_EQ(*size, (ImageSize{123, 45})) << format;
  }
  const auto heic = dir / "g.jpg";
  run_tool("heif-enc -q 50 " + quoted(src) + " -o " + quoted(dir / "tmp.heic"));
  // The HEIC data ends up under a .jpg name, so the reader has to detect HEIF from the content.
  std::filesystem::rename(dir / "tmp.heic", heic);
  // value_or(ImageSize{}) turns a failed read into a default size, which cannot equal 123 × 45, so
  // the check fails.
  EXPECT_EQ(read_header_size(heic).value_or(ImageSize{}), (ImageSize{123, 45}));
  run_tool("heif-enc -A -q 50 " + quoted(src) + " -o " + quoted(dir / "h.avif"));
  EXPECT_EQ(read_header_size(dir / "h.avif").value_or(ImageSize{}), (ImageSize{123, 45}));
}

TEST_F(HeaderSizeTest, LosslessWebpAndBmpVariants) {
  const auto src = dir / "src.png";
  run_tool("convert -size 77x33 gradient:red-blue " + quoted(src));
  // Besides the lossless WebP, the next lines make a WebP with half-transparent alpha and two
  // older BMP header versions, all with the same 77 × 33 size.
  run_tool("convert " + quoted(src) + " -define webp:lossless=true " + quoted(dir / "l.webp"));
  run_tool("convert " + quoted(src) + " -alpha set -channel A -evaluate set 50% " + quoted(dir / "x.webp"));
  run_tool("convert " + quoted(src) + " -flip -define bmp:format=bmp3 " + quoted(dir / "v3.bmp"));
  run_tool("convert " + quoted(src) + " bmp2:" + quoted(dir / "v2.bmp"));
  for (const char* name : {"l.webp", "x.webp", "v3.bmp", "v2.bmp"}) {
    const auto size = read_header_size(dir / name);
    ASSERT_TRUE(size) << name << ": " << size.error();
    EXPECT_EQ(*size, (ImageSize{77, 33})) << name;
  }
}

TEST_F(HeaderSizeTest, TiffFirstDirectoryAndTheRawMagicNumbers) {
  // Each of the three magic values must give the size of the first directory.
  for (std::uint16_t magic : {42, 0x4F52, 0x55}) {
    testing::TiffBuilder t(false, magic);
    // Tags 256 and 257 are TIFF's ImageWidth and ImageLength; the width is a SHORT and the height
    // a LONG, so both field types get read.
    t.set_first(t.add_ifd({{256, testing::kTiffShort, 1, 640}, {257, testing::kTiffLong, 1, 480}}));
    EXPECT_EQ(read_header_size(t.bytes()).value_or(ImageSize{}), (ImageSize{640, 480})) << magic;
  }
  // Built with true, which the test names big, and with both sides as LONG values.
  testing::TiffBuilder big(true);
  big.set_first(big.add_ifd({{256, testing::kTiffLong, 1, 6000}, {257, testing::kTiffLong, 1, 4000}}));
  EXPECT_EQ(read_header_size(big.bytes()).value_or(ImageSize{}), (ImageSize{6000, 4000}));
  testing::TiffBuilder none;
  // The only tag is Orientation (274), so there is no size to report and the read must fail rather
  // than return zero.
  none.set_first(none.add_ifd({{274, testing::kTiffShort, 1, 6}}));
  EXPECT_FALSE(read_header_size(none.bytes()));
}

TEST_F(HeaderSizeTest, JpegSegmentsBeforeTheFrameAreSkipped) {
  auto jpeg = testing::jpeg_bytes(testing::pattern_picture(31, 17));
  // An APP15 segment of 60 KB and fill bytes between the markers.
  std::vector<std::uint8_t> app = {0xFF, 0xFF, 0xEF, 0xEA, 0x62};
  // 0xEA62 is 60002, the segment length counting its own two bytes, so the payload is 60000 bytes;
  // fill byte 1 + marker 2 + length 2 + payload 60000 = 60005 = 5 + 0xEA62 - 2.
  app.resize(5 + 0xEA62 - 2, 0xAB);
  // Inserted at offset 2, right after the start-of-image marker, so the reader meets it before the
  // frame header.
  jpeg.insert(jpeg.begin() + 2, app.begin(), app.end());
  const auto p = dir / "padded.jpg";
  testing::write_bytes(p, jpeg);
  EXPECT_EQ(read_header_size(p).value_or(ImageSize{}), (ImageSize{31, 17}));
  // The same bytes read from memory must give the same result as the file.
  EXPECT_EQ(read_header_size(jpeg).value_or(ImageSize{}), (ImageSize{31, 17}));
}

TEST_F(HeaderSizeTest, UnknownDamagedAndMissingFilesAreErrors) {
  // In order: empty input, plain text, a start marker followed by a lone FF, a start-of-scan
  // before any frame, a PNG signature with no header chunk, and a GIF header cut short.
  const std::vector<std::vector<std::uint8_t>> bad = {
      {}, {'h', 'e', 'l', 'l', 'o'}, {0xFF, 0xD8, 0xFF}, {0xFF, 0xD8, 0xFF, 0xDA, 0, 2},
      {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0}, {'G', 'I', 'F', '8', '9', 'a', 1}};
  for (const auto& b : bad) EXPECT_FALSE(read_header_size(b));
  const auto missing = read_header_size(dir / "nothing.jpg");
  ASSERT_FALSE(missing);
  // A missing file gives an error string of this exact form, not just a failure.
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
}

// ftyp, then meta with pitm, iprp/ipco (two ispe, optional irot) and ipma.
std::vector<std::uint8_t> heif_container(bool rotated, bool with_pitm) {
  // Appends v as four big-endian bytes, the byte order every box field uses.
  auto be32 = [](std::vector<std::uint8_t>& o, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) o.push_back(static_cast<std::uint8_t>(v >> s));
  };
  // A box is its total size (body plus the 8-byte header) followed by the four-letter type and the
  // body.
  auto box = [&](const char* type, std::vector<std::uint8_t> body) {
    std::vector<std::uint8_t> o;
    be32(o, static_cast<std::uint32_t>(body.size() + 8));
    // GCC 12 at -O3 loses track of the size after the pushes above and sees an overflow and an overread
    // where the vector grows here: insert always makes room for the four bytes, and every box type is a
    // four-letter literal.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wstringop-overread"
    o.insert(o.end(), type, type + 4);
#pragma GCC diagnostic pop
    o.insert(o.end(), body.begin(), body.end());
    return o;
  };
  auto cat = [](std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> o;
    for (const auto& p : parts) o.insert(o.end(), p.begin(), p.end());
    return o;
  };
  // ispe is a full box: four bytes of version and flags, then width and height.
  auto ispe = [&](std::uint32_t w, std::uint32_t h) {
    std::vector<std::uint8_t> b = {0, 0, 0, 0};
    be32(b, w);
    be32(b, h);
    return box("ispe", b);
  };
  // Major brand heic, minor version 0, then the compatible brands mif1 and heic.
  const auto ftyp = box("ftyp", {'h', 'e', 'i', 'c', 0, 0, 0, 0, 'm', 'i', 'f', '1', 'h', 'e', 'i', 'c'});
  // Property 1: a thumbnail's ispe; 2: the primary's; 3: irot of a quarter turn.
  const auto ipco = box("ipco", cat({ispe(320, 240), ispe(4032, 3024), box("irot", {1})}));
  // Item 1 (primary) has properties 2 and 3 (or just 2); item 2 has property 1.
  std::vector<std::uint8_t> ipma_body = {0, 0, 0, 0, 0, 0, 0, 2, 0, 1};
  // In ipma version 0 each association is one byte: the high bit (0x80) marks it essential and the
  // low seven bits are the property index, so 0x82 is essential property 2 and 0x03 is property 3.
  if (rotated) {
    ipma_body.insert(ipma_body.end(), {2, 0x82, 0x03});
  } else {
    ipma_body.insert(ipma_body.end(), {1, 0x82});
  }
  // Item 2 (two bytes) has one association, property 1, the thumbnail's ispe.
  ipma_body.insert(ipma_body.end(), {0, 2, 1, 0x01});
  const auto iprp = box("iprp", cat({ipco, box("ipma", ipma_body)}));
  // meta is a full box, hence the four zero bytes; pitm version 0 names item 1 in two bytes after
  // its own version and flags.
  auto meta_body = cat({{0, 0, 0, 0}, with_pitm ? box("pitm", {0, 0, 0, 0, 0, 1}) : std::vector<std::uint8_t>{}, iprp});
  return cat({ftyp, box("meta", meta_body), box("mdat", std::vector<std::uint8_t>(100, 0))});
}

TEST_F(HeaderSizeTest, HeifPrimaryItemSizeAndTransforms) {
  for (bool rotated : {false, true}) {
    const auto bytes = heif_container(rotated, true);
    ASSERT_TRUE(is_heif_family(bytes));
    const auto primary = read_bmff_primary(bytes);
    ASSERT_TRUE(primary);
    EXPECT_EQ(primary->ispe, (ImageSize{4032, 3024}));
    // transformed is true only when the primary item is associated with the irot property.
    EXPECT_EQ(primary->transformed, rotated);
    // As stored: the rotation does not exchange the header's sides.
    EXPECT_EQ(read_header_size(bytes).value_or(ImageSize{}), (ImageSize{4032, 3024}));
  }
  // Without a primary item the largest ispe counts.
  EXPECT_EQ(read_bmff_primary(heif_container(false, false))->ispe, (ImageSize{4032, 3024}));
  // An ftyp with major brand isom and no HEIF brand must not count as HEIF.
  EXPECT_FALSE(is_heif_family(std::vector<std::uint8_t>{0, 0, 0, 16, 'f', 't', 'y', 'p', 'i', 's', 'o', 'm', 0, 0, 0, 0}));
}

}  // namespace
}  // namespace tavrek

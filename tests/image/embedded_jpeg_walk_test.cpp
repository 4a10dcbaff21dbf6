// The marker walk that reads each start's header picks the very JPEG that
// TurboJPEG reading every start to the end of the data picks, on RAW-like files
// and on files packed with false starts, and it stops when asked to.
#include <gtest/gtest.h>

#include "image/embedded_jpeg.h"
#include "image/image_fixtures.h"
#include "image/jpeg_codec.h"
#include "image/tiff_builder.h"
#include "state/scan_state.h"

namespace tavrek {
namespace {

using testing::jpeg_bytes;
using testing::pattern_picture;
using Bytes = std::vector<std::uint8_t>;

// The search as TurboJPEG alone would make it: every start's header read from
// the start to the end of the data.
std::optional<std::size_t> reference_choice(const Bytes& b) {
  std::optional<std::size_t> chosen;
  std::uint64_t best = 0;
  for (std::size_t p = 0; p + 1024 <= b.size(); ++p) {
    if (b[p] != 0xFF || b[p + 1] != 0xD8 || b[p + 2] != 0xFF) continue;
    // The scan goes on three bytes after a start.
    const std::size_t at = p;
    p += 2;
    const auto h = read_jpeg_header(std::span(b).subspan(at));
    if (!h) continue;
    const std::uint64_t area = std::uint64_t{h->width} * h->height;
    if (!chosen || area > best) chosen = at, best = area;
  }
  return chosen;
}

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
Bytes fill(std::size_t n, std::uint8_t v = 0x11) { return Bytes(n, v); }

// `jpeg` with an APP1 segment holding `inner` right after its start of image,
// as a JPEG carries its EXIF thumbnail.
Bytes with_app1(const Bytes& jpeg, const Bytes& inner) {
  const std::size_t len = inner.size() + 2;
  const Bytes head = {0xFF, 0xD8, 0xFF, 0xE1, static_cast<std::uint8_t>(len >> 8), static_cast<std::uint8_t>(len)};
  return cat({head, inner, Bytes(jpeg.begin() + 2, jpeg.end())});
}

// A RAW-like file: TIFF directories naming a thumbnail and a full-size JPEG.
Bytes raw_like(const Bytes& thumb, const Bytes& full) {
  testing::TiffBuilder t;
  const std::uint32_t a = t.add_blob(thumb);
  const std::uint32_t b = t.add_blob(full);
  const std::uint32_t ifd = t.add_ifd({{256, testing::kTiffShort, 1, 640},
                                       {257, testing::kTiffShort, 1, 480},
                                       {513, testing::kTiffLong, 1, a},
                                       {514, testing::kTiffLong, 1, static_cast<std::uint32_t>(thumb.size())},
                                       {273, testing::kTiffLong, 1, b}});
  t.set_first(ifd);
  Bytes out = t.bytes();
  out.resize(out.size() + 2048, 0);
  return out;
}

// False starts nested in comment segments: each one's markers run on through
// every later segment of the data.
Bytes comment_chain(std::size_t units) {
  Bytes out;
  for (std::size_t i = 0; i < units; ++i) out.insert(out.end(), {0xFF, 0xFE, 0x00, 0x05, 0xFF, 0xD8, 0xFF});
  return out;
}

TEST(EmbeddedJpegWalk, ChoosesWhatTurboJpegReadingToTheEndChooses) {
  init_image_libraries();
  const Bytes thumb = jpeg_bytes(pattern_picture(160, 120));
  const Bytes full = jpeg_bytes(pattern_picture(640, 480));
  const Bytes tall = jpeg_bytes(pattern_picture(120, 640));
  Bytes filled = full;  // fill bytes before a marker
  filled.insert(filled.begin() + 2, {0xFF, 0xFF, 0xFF});
  Bytes progressive;
  {
    testing::TempDir dir;
    testing::write_bytes(dir / "a.jpg", full);
    testing::run_tool("convert " + testing::quoted(dir / "a.jpg") + " -interlace JPEG " +
                      testing::quoted(dir / "p.jpg"));
    const std::string s = testing::read_file(dir / "p.jpg");
    progressive.assign(s.begin(), s.end());
  }
  const Bytes false_starts = {0xFF, 0xD8, 0xFF, 0x00, 0xFF, 0xD8, 0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x02};
  struct Case {
    const char* name;
    Bytes bytes;
  };
  const std::vector<Case> cases = {
      {"raw, thumbnail first", raw_like(thumb, full)},
      {"raw, full size first", raw_like(full, thumb)},
      {"thumbnail inside the large one", cat({fill(100), with_app1(full, thumb), fill(1500)})},
      {"thumbnail larger inside", cat({with_app1(thumb, tall), fill(1500)})},
      {"progressive", cat({fill(10), progressive, thumb, fill(1024)})},
      {"fill bytes", cat({filled, fill(2000)})},
      {"false starts", cat({false_starts, fill(10, 0xFF), false_starts, thumb, false_starts, fill(2000)})},
      {"comment chain", cat({comment_chain(500), thumb, comment_chain(300), fill(1024)})},
      {"equal areas", cat({jpeg_bytes(pattern_picture(200, 100)), jpeg_bytes(pattern_picture(100, 200)), fill(1024)})},
      {"nothing", cat({false_starts, fill(3000)})},
  };
  for (const Case& c : cases) {
    const auto found = find_embedded_jpeg(c.bytes);
    const auto expected = reference_choice(c.bytes);
    ASSERT_EQ(found.has_value(), expected.has_value()) << c.name;
    if (found) {
      EXPECT_EQ(found->data() - c.bytes.data(), static_cast<std::ptrdiff_t>(*expected)) << c.name;
    }
  }
}

TEST(EmbeddedJpegWalk, CancelEndsTheSearchWithNothing) {
  init_image_libraries();
  const Bytes raw = raw_like(jpeg_bytes(pattern_picture(160, 120)), jpeg_bytes(pattern_picture(640, 480)));
  Cancel cancel;
  EXPECT_TRUE(find_embedded_jpeg(raw, &cancel));
  cancel.store(true);
  EXPECT_FALSE(find_embedded_jpeg(raw, &cancel));
}

}  // namespace
}  // namespace tavrek

// A photo swapped for a FIFO after the walk: every reader of photo files gives
// up at once instead of waiting for a writer, so a scan cannot hang on it.
#include "platform/photo_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "image/exif.h"
#include "image/file_bytes.h"
#include "image/image_analysis.h"
#include "image/image_decoders.h"
#include "image/tiff_open.h"
#include "info/header_size.h"
#include "info/photo_info.h"
#include "sha256/sha256.h"
#include "support/returns_past_fifo.h"
#include "support/temp_dir.h"

namespace tavrek {
namespace {

namespace fs = std::filesystem;

using testing::returns;

TEST(PhotoFile, OnlyRegularFilesOpenAndAFifoNeverBlocks) {
  testing::TempDir dir;
  testing::write_file(dir / "a.jpg", "abc");
  fs::create_directory(dir / "d.jpg");
  const fs::path fifo = dir / "f.jpg";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  auto fd = open_photo_file((dir / "a.jpg").c_str());
  ASSERT_TRUE(fd);
  // The returned descriptor has O_NONBLOCK clear.
  EXPECT_EQ(::fcntl(fd->get(), F_GETFL) & O_NONBLOCK, 0) << "an ordinary descriptor once checked";
  EXPECT_EQ(open_photo_file((dir / "d.jpg").c_str()), std::unexpected(EISDIR));
  EXPECT_EQ(open_photo_file((dir / "none.jpg").c_str()), std::unexpected(ENOENT));
  // /dev/null is a character device, not a regular file, so it gives EINVAL like a FIFO.
  EXPECT_EQ(open_photo_file("/dev/null"), std::unexpected(EINVAL));
  // The open runs inside returns, and the test requires it to come back.
  EXPECT_TRUE(returns(fifo, [&] { EXPECT_EQ(open_photo_file(fifo.c_str()), std::unexpected(EINVAL)); }));
}

TEST(PhotoFile, EveryReaderOfPhotosGivesUpOnAFifo) {
  testing::TempDir dir;
  // Each reader is paired with the extension its FIFO's name carries and a predicate that is true
  // when the reader gave up.
  struct Reader {
    const char* name;
    const char* ext;
    std::function<bool(const fs::path&)> fails;
  };
  const std::vector<Reader> readers = {
      {"whole file", "jpg", [](const fs::path& p) { return !read_file_bytes(p); }},
      {"header", "png", [](const fs::path& p) { return !read_header_facts(p); }},
      {"content hash", "jpg", [](const fs::path& p) { return !content_sha256(p); }},
      {"gif", "gif", [](const fs::path& p) { return !decode_gif_file(p); }},
      {"gif need", "gif", [](const fs::path& p) { return !gif_decode_need(p); }},
      {"tiff", "tif", [](const fs::path& p) { return !decode_tiff_file(p); }},
      {"tiff need", "tif", [](const fs::path& p) { return !tiff_file_decode_need(p); }},
      {"png", "png", [](const fs::path& p) { return !decode_png_file(p); }},
      {"exif orientation", "tif", [](const fs::path& p) { return read_exif_orientation(p) == 1; }},
      {"exif date", "jpg", [](const fs::path& p) { return !read_exif_date_time_original(p); }},
  };
  for (const Reader& r : readers) {
    // Each reader gets its own FIFO name, so mkfifo never finds the path already taken.
    const fs::path fifo = dir / (std::string("f-") + r.name + "." + r.ext);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_TRUE(returns(fifo, [&] { EXPECT_TRUE(r.fails(fifo)) << r.name; })) << r.name;
  }
  // The whole analysis and the photo's info, for every road.
  for (const char* ext : {"jpg", "png", "gif", "tif", "bmp", "webp", "heic", "nef", "avif"}) {
    const fs::path fifo = dir / (std::string("photo.") + ext);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_TRUE(returns(fifo, [&] {
      const ImageAnalysis a = analyse_image(fifo);
      EXPECT_FALSE(a.phash) << ext;
      const Photo p = read_photo_info(fifo, a, fifo.native());
      EXPECT_EQ(p.width, 0u) << ext;
    })) << ext;
  }
}

}  // namespace
}  // namespace tavrek

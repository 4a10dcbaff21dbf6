// A TIFF-family file cut short while its EXIF is read gives an error (the
// fall-back value), never a crash: the EXIF reader works on bytes read into
// memory, not on a mapping of the file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "image/exif.h"
#include "image/image_fixtures.h"
#include "image/tiff_builder.h"

namespace tavrek {
namespace {

using testing::TiffBuilder;
using testing::TiffEntry;

// A TIFF whose directories lie at its end, behind a few megabytes of strip
// data, so that cutting the file takes away what the reader is about to parse.
std::vector<std::uint8_t> tiff_with_exif_at_the_end() {
  TiffBuilder t;
  t.add_blob(std::vector<std::uint8_t>(4 << 20, 0x40));
  const std::uint32_t date = t.add_text("2021:07:04 18:30:00");
  const std::uint32_t exif = t.add_ifd({{36867, testing::kTiffAscii, 20, date}});
  const std::uint32_t ifd0 = t.add_ifd({{256, testing::kTiffShort, 1, 64},
                                        {257, testing::kTiffShort, 1, 64},
                                        {274, testing::kTiffShort, 1, 6},
                                        {34665, testing::kTiffLong, 1, exif}});
  t.set_first(ifd0);
  return t.bytes();
}

class ExifTruncation : public testing::ImageFilesTest {};

TEST_F(ExifTruncation, ReadsOfAFileCutShortMeanwhileNeverCrash) {
  const auto bytes = tiff_with_exif_at_the_end();
  for (const char* name : {"shot.tif", "shot.dng", "shot.nef"}) {
    const auto path = dir / name;
    testing::write_bytes(path, bytes);
    ASSERT_EQ(read_exif_orientation(path), 6) << name;
    ASSERT_EQ(read_exif_date_time_original(path), "2021:07:04 18:30:00") << name;

    // A second thread cuts the file down and writes it back, over and over.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::atomic<bool> stop{false};
    std::thread cutter([&] {
      for (std::size_t round = 0; !stop.load(); ++round) {
        const off_t keep = static_cast<off_t>((round * 7919) % bytes.size());
        if (::ftruncate(fd, keep) != 0) return;
        if (::pwrite(fd, bytes.data() + keep, bytes.size() - keep, keep) < 0) return;
      }
    });
    int seen_whole = 0;
    for (int i = 0; i < 300; ++i) {
      const std::uint16_t o = read_exif_orientation(path);
      EXPECT_TRUE(o == 6 || o == 1) << o;
      seen_whole += o == 6;
      const auto date = read_exif_date_time_original(path);
      if (date) {
        EXPECT_EQ(*date, "2021:07:04 18:30:00");
      }
    }
    stop = true;
    cutter.join();
    ::close(fd);
    EXPECT_EQ(read_exif_orientation(path), 6) << name << " (" << seen_whole << " whole reads during the cuts)";
  }
}

}  // namespace
}  // namespace tavrek

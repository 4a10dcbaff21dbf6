#include "info/photo_info.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>

#include "image/image_analysis.h"
#include "image/image_fixtures.h"
#include "support/temp_dir.h"

namespace tavrek {
namespace {

using testing::quoted;
using testing::run_tool;
using testing::TempDir;

constexpr std::int64_t kJuly4 = 1625423400;  // 2021-07-04 18:30:00 UTC

void set_mtime(const std::filesystem::path& p, std::int64_t sec, long nsec) {
  const timespec times[2] = {{static_cast<time_t>(sec), nsec}, {static_cast<time_t>(sec), nsec}};
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
}

// Runs the test body with TZ set far from UTC, then puts the old value back.
class FarTimeZone {
 public:
  FarTimeZone() {
    if (const char* tz = std::getenv("TZ")) old_ = tz;
    ::setenv("TZ", "Pacific/Kiritimati", 1);  // UTC+14
    ::tzset();
  }
  ~FarTimeZone() {
    old_ ? ::setenv("TZ", old_->c_str(), 1) : ::unsetenv("TZ");
    ::tzset();
  }

 private:
  std::optional<std::string> old_;
};

class PhotoInfoTest : public testing::ImageTest {
 protected:
  std::filesystem::path jpeg(const std::string& name, const std::string& exif_date = "") {
    const auto p = dir / name;
    testing::write_bytes(p, testing::jpeg_bytes(testing::pattern_picture(64, 48)));
    if (!exif_date.empty()) run_tool("exiftool -q -overwrite_original -DateTimeOriginal#='" + exif_date + "' " + quoted(p));
    return p;
  }
  TempDir dir;
};

TEST_F(PhotoInfoTest, ExifCaptureTimeIsReadAsUtcWhateverTheTimeZone) {
  FarTimeZone tz;
  const auto p = jpeg("IMG_0001.JPG", "2021:07:04 18:30:00");
  const Photo photo = read_photo_info(p, {}, p.native());
  EXPECT_EQ(photo.taken, kJuly4);
  EXPECT_EQ(photo.path, p.native());
  EXPECT_EQ(photo.name, "IMG_0001.JPG");
  EXPECT_EQ(photo.size, std::filesystem::file_size(p));
  EXPECT_EQ(photo.width, 64u);  // from the header: the analysis had no size
  EXPECT_EQ(photo.height, 48u);
  EXPECT_EQ(photo.preview, p.native());
  EXPECT_FALSE(photo.kind);
  EXPECT_FALSE(photo.blur);
}

TEST_F(PhotoInfoTest, WithoutExifTheWholeSecondsOfTheModificationTime) {
  const auto p = jpeg("plain.jpg");
  set_mtime(p, 1600000000, 900'000'000);
  EXPECT_EQ(read_photo_info(p, {}, "").taken, 1600000000);
  // A malformed date falls back the same way.
  const auto zero = jpeg("zero.jpg", "0000:00:00 00:00:00");
  set_mtime(zero, 1500000000, 0);
  EXPECT_EQ(read_photo_info(zero, {}, "").taken, 1500000000);
}

TEST_F(PhotoInfoTest, TheAnalysisValuesComeFirst) {
  const auto p = dir / "shot.Cr3";
  std::filesystem::rename(jpeg("shot.jpg", "2020:01:01 00:00:00"), p);
  ImageAnalysis a;
  a.taken = kJuly4;
  a.size = ImageSize{4000, 6000};
  a.blur = 12.5;
  const Photo photo = read_photo_info(p, a, "/previews/x.jpg");
  EXPECT_EQ(photo.taken, kJuly4);  // the TIFF walk's date beats the EXIF one
  EXPECT_EQ(photo.width, 4000u);
  EXPECT_EQ(photo.height, 6000u);
  EXPECT_EQ(photo.blur, 12.5);
  EXPECT_EQ(photo.kind, "CR3");
  EXPECT_EQ(photo.preview, "/previews/x.jpg");
}

// The analysis reads a photo's EXIF from the bytes it decodes; the info takes
// the capture text it found, and reads the file itself only when it did not look.
TEST_F(PhotoInfoTest, TheCaptureTextTheAnalysisReadIsTakenAsTheFileWouldGiveIt) {
  FarTimeZone tz;
  const auto p = jpeg("IMG_0002.JPG", "2021:07:04 18:30:00");
  const ImageAnalysis analysed = analyse_image(p);
  EXPECT_TRUE(analysed.exif_read);
  EXPECT_EQ(analysed.exif_date_time, "2021:07:04 18:30:00");
  EXPECT_EQ(read_photo_info(p, analysed, "").taken, kJuly4);

  // What the analysis found stands, even where the file now says otherwise...
  ImageAnalysis looked;
  looked.exif_read = true;
  set_mtime(p, 1500000000, 0);
  EXPECT_EQ(read_photo_info(p, looked, "").taken, 1500000000);  // it found no date: the modification time
  // ...and a file it did not look into is read.
  EXPECT_EQ(read_photo_info(p, ImageAnalysis{}, "").taken, kJuly4);
}

TEST_F(PhotoInfoTest, ModificationBefore1970GivesSizeZero) {
  const auto with_date = jpeg("old.jpg", "2021:07:04 18:30:00");
  const auto without = jpeg("older.jpg");
  for (const auto& p : {with_date, without}) set_mtime(p, -157766400, 0);  // 1965
  const Photo a = read_photo_info(with_date, {}, "");
  EXPECT_EQ(a.size, 0u);
  EXPECT_EQ(a.taken, kJuly4);
  EXPECT_EQ(read_photo_info(without, {}, "").taken, 0);
}

TEST_F(PhotoInfoTest, AvifSizeFromItsHeaderAndKinds) {
  const auto jpg = jpeg("src.jpg");
  const auto avif = dir / "shot.avif";
  run_tool("heif-enc -A -q 50 " + quoted(jpg) + " -o " + quoted(avif));
  const Photo photo = read_photo_info(avif, {}, avif.native());
  EXPECT_EQ(photo.width, 64u);
  EXPECT_EQ(photo.height, 48u);
  EXPECT_FALSE(photo.blur);
  EXPECT_FALSE(photo.kind);
  for (const char* name : {"shot.heic", "shot.jpg"}) EXPECT_FALSE(read_photo_info(dir / name, {}, "").kind);
  EXPECT_EQ(read_photo_info(dir / "a.rw2", {}, "").kind, "RW2");
}

TEST_F(PhotoInfoTest, MissingFileFallsBackToZeros) {
  const Photo photo = read_photo_info(dir / "gone.nef", {}, "p");
  EXPECT_EQ(photo.size, 0u);
  EXPECT_EQ(photo.width, 0u);
  EXPECT_EQ(photo.height, 0u);
  EXPECT_EQ(photo.taken, 0);
  EXPECT_EQ(photo.kind, "NEF");
  EXPECT_EQ(photo.name, "gone.nef");
}

}  // namespace
}  // namespace tavrek

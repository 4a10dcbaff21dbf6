/*
 * Tests how photo previews are named, placed, written and cached. A preview's name is the
 * lowercase hex SHA-256 of a key text built from the photo's path, kind, modification time and
 * length. `previews_dir` creates the previews folder under the local folder. `write_grid_preview`
 * stores given bytes, and `render_detail_preview` either returns the photo's own path or renders,
 * saves and reuses a JPEG. The tests build RAW, HEIF and TIFF inputs with `TiffBuilder` and
 * outside tools, then check dimensions after orientation, error texts, behaviour on a full disk or
 * read-only folder, and removal of stale temporary files.
 */
#include "previews/previews.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <sys/stat.h>

#include "commands/test_app.h"
#include "image/image_fixtures.h"
#include "image/tiff_builder.h"
#include "platform/staged_file.h"
#include "previews/preview_jpeg.h"
#include "support/small_mount.h"
#include "support/unprivileged.h"

namespace tavrek {
namespace {

using testing::jpeg_bytes;
using testing::pattern_picture;
using testing::quoted;
using testing::run_tool;

// Reference digest computed independently of the code under test: SHA-256 of the text as lowercase
// hex, two characters per byte with the high nibble first, 64 characters in all.
std::string openssl_hex(const std::string& text) {
  unsigned char d[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), d);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char c : d) out += hex[c >> 4], out += hex[c & 15];
  return out;
}

void set_mtime(const std::filesystem::path& p, std::int64_t sec) {
  // The first entry is the access time and the second the modification time; both get the same
  // whole second with zero nanoseconds, so key texts see exactly `sec`.
  const timespec times[2] = {{static_cast<time_t>(sec), 0}, {static_cast<time_t>(sec), 0}};
  // The ASSERT returns only from this helper on failure, so the calling test still runs and fails
  // later.
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
}

TEST(GridPreview, Sizes) {
  struct Case {
    ImageSize in, out;
  };
  // The longest side is scaled to at most 1600 with the aspect ratio kept and rounded: 6000x4000
  // gives 1600x1066.67, rounded to 1067; 1200x1700 gives 1129.4, rounded to 1129. A side never
  // drops below 1 (10000x3 would round to 0), and pictures already within 1600, such as 160x120,
  // are not enlarged.
  const Case cases[] = {{{6000, 4000}, {1600, 1067}}, {{1200, 1700}, {1129, 1600}}, {{1600, 1600}, {1600, 1600}},
                        {{10000, 3}, {1600, 1}},       {{3, 10000}, {1, 1600}},       {{160, 120}, {160, 120}},
                        {{1601, 1}, {1600, 1}}};
  for (const Case& c : cases) EXPECT_EQ(grid_preview_size(c.in), c.out) << c.in.width << "x" << c.in.height;
}

TEST(GridPreview, EncodedAsRgbJpegOfThatSize) {
  // One-, three- and four-channel inputs all come back as three-channel JPEGs at exactly the grid
  // size, so the encoder converts channels and resizes in one step.
  for (auto [w, h, ch] : {std::tuple{6000u, 4000u, 1u}, {1600u, 1600u, 3u}, {10000u, 3u, 4u}}) {
    Picture p(w, h, ch);
    std::fill(p.pixels.begin(), p.pixels.end(), 120);
    const auto jpeg = encode_preview_jpeg(p.view());
    ASSERT_TRUE(jpeg);
    const auto back = decode_jpeg(*jpeg);
    ASSERT_TRUE(back);
    EXPECT_EQ(ImageSize(back->width, back->height), grid_preview_size({w, h}));
    EXPECT_EQ(back->channels, 3u);
  }
}

// `t` owns the temporary tree and the app folders; `previews()` is where `previews_dir` is
// expected to put its folder under the local folder.
class PreviewsTest : public testing::ImageTest {
 protected:
  testing::TestApp t;
  std::filesystem::path photos() { return t.dir / "photos"; }
  std::filesystem::path previews() { return *t.folders.local / "previews"; }
};

TEST_F(PreviewsTest, KeyTextAndFileName) {
  const auto p = photos() / "IMG_0001.CR2";
  testing::write_bytes(p, std::vector<std::uint8_t>(1234, 7));
  set_mtime(p, 1700000000);
  // Key layout: path, the literal 2, preview kind, modification seconds and byte length, joined by
  // '|'.
  const std::string grid = p.native() + "|2|grid|1700000000|1234";
  EXPECT_EQ(preview_key_text(p, "grid"), grid);
  EXPECT_EQ(preview_key_text(p, "detail"), p.native() + "|2|detail|1700000000|1234");
  // The file name is the SHA-256 of that key text, so any change to the kind, time or length gives
  // a different name.
  EXPECT_EQ(preview_file_name(p, "grid"), openssl_hex(grid) + ".jpg");
  EXPECT_NE(preview_file_name(p, "grid"), preview_file_name(p, "detail"));
  // Touching the photo renames its previews.
  set_mtime(p, 1700000001);
  EXPECT_NE(preview_file_name(p, "grid"), openssl_hex(grid) + ".jpg");
  // Before 1970 the time is 0 but the length stays; without metadata both are 0.
  set_mtime(p, -100);
  EXPECT_EQ(preview_key_text(p, "grid"), p.native() + "|2|grid|0|1234");
  // A missing file still yields a key, with 0 for both the time and the length, rather than an
  // error.
  EXPECT_EQ(preview_key_text(photos() / "gone.heic", "grid"), (photos() / "gone.heic").native() + "|2|grid|0|0");
}

TEST_F(PreviewsTest, FolderIsMadeOnceAndAbsentWithoutALocalFolder) {
  const auto dir = previews_dir(t.folders);
  ASSERT_TRUE(dir);
  EXPECT_EQ(*dir, previews());
  EXPECT_TRUE(std::filesystem::is_directory(*dir));
  // A second call finds the folder already there and returns the same path.
  EXPECT_EQ(previews_dir(t.folders), dir);
  EXPECT_FALSE(previews_dir(AppFolders{}));
  testing::write_file(t.dir / "blocked", "x");
  // The local path is a regular file, so the folder cannot be created and the result is empty
  // instead of an error.
  EXPECT_FALSE(previews_dir(AppFolders{t.dir / "blocked", std::nullopt}));
}

TEST_F(PreviewsTest, GridPreviewIsWrittenOnlyWhenMissing) {
  const auto p = photos() / "a.heic";
  testing::write_file(p, "photo");
  const auto dir = *previews_dir(t.folders);
  const std::vector<std::uint8_t> first = {1, 2, 3}, second = {4, 5};
  // The returned text is the full path of the grid file named from the photo's key.
  const std::string text = write_grid_preview(dir, p, first);
  EXPECT_EQ(text, (dir / preview_file_name(p, "grid")).native());
  // An existing file is kept as it is: the second, different bytes are not written, yet the same
  // path is returned.
  EXPECT_EQ(write_grid_preview(dir, p, second), text);
  EXPECT_EQ(testing::read_file(text), std::string("\x01\x02\x03"));
  // A folder that cannot take the file still names it.
  EXPECT_EQ(write_grid_preview(t.dir / "nowhere", p, first), (t.dir / "nowhere" / preview_file_name(p, "grid")).native());
  // The failed write does not create the missing parent folder.
  EXPECT_FALSE(std::filesystem::exists(t.dir / "nowhere"));
}

// A RAW file whose only JPEG is a 160 × 120 thumbnail, turned by `orientation`.
std::filesystem::path thumb_raw(const std::filesystem::path& p, std::uint16_t orientation) {
  // The single IFD carries only tag 274 (one SHORT holding the orientation), and the JPEG blob is
  // the photo's only rendition.
  testing::TiffBuilder b;
  b.set_first(b.add_ifd({{274, testing::kTiffShort, 1, orientation}}));
  b.add_blob(jpeg_bytes(pattern_picture(160, 120)));
  b.add_blob(std::vector<std::uint8_t>(2048, 0));
  testing::write_bytes(p, b.bytes());
  return p;
}

TEST_F(PreviewsTest, DetailOfOtherPhotosIsTheirOwnPath) {
  auto app = t.app();
  // Formats the web view can draw, and unknown ones like .txt, are served as they are, so nothing
  // is rendered and no previews folder is made.
  for (const char* name : {"a.jpg", "b.PNG", "c.avif", "d.txt"}) {
    const std::string path = (photos() / name).native();
    EXPECT_EQ(render_detail_preview(app, path), path);
  }
  EXPECT_FALSE(std::filesystem::exists(previews()));
  // Without a local folder a RAW photo is its own detail preview too.
  const auto raw = thumb_raw(photos() / "x.nef", 1);
  // Same app state but with empty folders, so there is nowhere to store a rendered RAW preview.
  AppHandle no_local{t.state, t.cancel, AppFolders{}, t.emitter, t.attributes};
  EXPECT_EQ(render_detail_preview(no_local, raw.native()), raw.native());
}

TEST_F(PreviewsTest, DetailOfARawPhotoIsItsLargestRenditionTurned) {
  auto app = t.app();
  const auto raw = thumb_raw(photos() / "IMG_1.ARW", 6);
  const auto reply = render_detail_preview(app, raw.native());
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(*reply, (previews() / preview_file_name(raw, "detail")).native());
  const auto bytes = testing::read_file(*reply);
  const auto header = read_jpeg_header(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  ASSERT_TRUE(header);
  // Orientation 6 swaps the sides: the 160x120 thumbnail comes out 120 wide and 160 tall.
  EXPECT_EQ(header->width, 120u);
  EXPECT_EQ(header->height, 160u);
  // Whatever is found at the name is the detail preview, an empty file included.
  testing::write_file(*reply, "");
  // The cache is trusted by name alone: the empty file is returned as it stands, not re-rendered
  // over.
  EXPECT_EQ(render_detail_preview(app, raw.native()), *reply);
  EXPECT_EQ(std::filesystem::file_size(*reply), 0u);
}

TEST_F(PreviewsTest, DetailErrors) {
  auto app = t.app();
  testing::TiffBuilder b;
  // An IFD holding only an image width, with a blob of 0xD8 bytes that never forms a JPEG, so
  // there is no rendition to extract.
  b.set_first(b.add_ifd({{256, testing::kTiffLong, 1, 6000}}));
  b.add_blob(std::vector<std::uint8_t>(5000, 0xD8));
  const auto bare = photos() / "bare.dng";
  testing::write_bytes(bare, b.bytes());
  EXPECT_EQ(render_detail_preview(app, bare.native()), std::unexpected(std::string("no embedded rendition")));

  const auto damaged = photos() / "damaged.heic";
  testing::write_file(damaged, "not a heif file at all");
  EXPECT_EQ(render_detail_preview(app, damaged.native()), std::unexpected(std::string("could not decode")));
  // A missing HEIF file gives the same decode error as a damaged one, while a missing RAW file
  // below reports the system error with its errno.
  EXPECT_EQ(render_detail_preview(app, (photos() / "gone.heif").native()),
            std::unexpected(std::string("could not decode")));
  EXPECT_EQ(render_detail_preview(app, (photos() / "gone.cr2").native()),
            std::unexpected(std::string("No such file or directory (os error 2)")));

  // A rendition over the allocation limit fails with the codec's text.
  auto huge = jpeg_bytes(pattern_picture(16, 16));
  const std::uint8_t marker[] = {0xFF, 0xC0};
  const auto sof = std::search(huge.begin(), huge.end(), std::begin(marker), std::end(marker));
  ASSERT_NE(sof, huge.end());
  *(sof + 5) = 0xEA, *(sof + 6) = 0x60, *(sof + 7) = 0xEA, *(sof + 8) = 0x60;  // 60000 × 60000
  testing::TiffBuilder hb;
  hb.add_blob(huge);
  hb.add_blob(std::vector<std::uint8_t>(2048, 0));
  const auto over = photos() / "over.pef";
  testing::write_bytes(over, hb.bytes());
  const auto r = render_detail_preview(app, over.native());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "image is larger than the allocation limit");
}

TEST_F(PreviewsTest, DetailWriteFailureGivesTheSystemText) {
  const auto raw = thumb_raw(photos() / "ro.orf", 1);
  ASSERT_TRUE(previews_dir(t.folders));
  // Mode 0555 leaves the previews folder readable and searchable but not writable, so saving the
  // detail file fails.
  std::filesystem::permissions(previews(), std::filesystem::perms(0555));
  testing::open_to_others(t.dir.path(), previews());
  testing::open_to_others(t.dir.path(), photos());
  // Run without privileges because root ignores permission bits; the tree is first opened to
  // others so that user can still read the photo.
  const auto out = testing::run_unprivileged([&] {
    auto app = t.app();
    const auto r = render_detail_preview(app, raw.native());
    // A success is returned as "ok " plus the path, so it can never equal the expected error text.
    return r ? "ok " + *r : r.error();
  });
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, "Permission denied (os error 13)");
}

TEST_F(PreviewsTest, DetailOfAHeifPhotoAtFullSizeAndOncePerState) {
  auto app = t.app();
  const auto jpg = photos() / "src.jpg";
  testing::write_bytes(jpg, jpeg_bytes(pattern_picture(200, 120)));
  // Orientation 6 set on the 200x120 source is carried into the HEIF file and must be applied when
  // the detail preview is rendered.
  run_tool("exiftool -q -overwrite_original -Orientation#=6 " + quoted(jpg));
  const auto heic = photos() / "shot.heic";
  run_tool("heif-enc -q 80 " + quoted(jpg) + " -o " + quoted(heic));
  const auto reply = render_detail_preview(app, heic.native());
  ASSERT_TRUE(reply) << reply.error();
  const auto bytes = testing::read_file(*reply);
  const auto header = read_jpeg_header(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  ASSERT_TRUE(header);
  // Full size with the sides swapped: 200x120 becomes 120 wide and 200 tall, so nothing is scaled
  // down to the grid size.
  EXPECT_EQ(header->width, 120u);
  EXPECT_EQ(header->height, 200u);
  struct stat before {};
  ASSERT_EQ(::stat(reply->c_str(), &before), 0);
  // The old stamp of 1000 shows whether the second call rewrote the file; a rewrite would set the
  // current time.
  set_mtime(*reply, 1000);
  EXPECT_EQ(render_detail_preview(app, heic.native()), *reply);
  struct stat after {};
  ASSERT_EQ(::stat(reply->c_str(), &after), 0);
  EXPECT_EQ(after.st_mtim.tv_sec, 1000);  // not written again
}

// Names in a folder, sorted.
std::vector<std::string> names_in(const std::filesystem::path& dir) {
  std::vector<std::string> out;
  // Each entry's file name is converted to a string; sorting makes the comparison independent of
  // directory order.
  for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename());
  std::sort(out.begin(), out.end());
  return out;
}

// On a full disk neither preview is left cut short under its name (where it
// would be served and kept for good), nor is a temporary file left behind;
// once there is room, both are written whole.
TEST_F(PreviewsTest, OnAFullDiskNoPreviewIsLeftCutShort) {
  // A 512 KiB filesystem makes the local folder the only place previews can go.
  testing::SmallMount disk(512 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here (needs root): full-disk case not run";
  AppHandle app{t.state, t.cancel, AppFolders{disk.path(), std::nullopt}, t.emitter, t.attributes};
  const auto dir = previews_dir(app.folders);
  ASSERT_TRUE(dir);
  const auto tif = photos() / "big.tif";
  std::filesystem::create_directories(photos());
  run_tool("convert -size 1200x800 plasma:fractal " + quoted(tif));
  // 600 KiB of grid bytes cannot fit in 512 KiB, so this write must fail and leave nothing under
  // the grid name.
  const std::vector<std::uint8_t> grid(600 * 1024, 0x5A);
  const std::string grid_path = write_grid_preview(*dir, tif, grid);
  EXPECT_FALSE(std::filesystem::exists(grid_path));
  const auto filler = disk.path() / "filler";
  // About 52 KiB stays free after the 460 KiB filler, too little for a full-size 1200x800 detail
  // JPEG of a noise image.
  testing::write_bytes(filler, std::vector<std::uint8_t>(460 * 1024, 1));
  const auto detail = render_detail_preview(app, tif.native());
  ASSERT_FALSE(detail);
  EXPECT_EQ(detail.error(), "No space left on device (os error 28)");
  // An empty folder shows that neither the final names nor any temporary files survived the
  // failures.
  EXPECT_EQ(names_in(*dir), std::vector<std::string>{});

  std::filesystem::remove(filler);
  const std::vector<std::uint8_t> small(1000, 0x33);
  // The small grid is written now, which only works because the failed write left no file under
  // its name.
  EXPECT_EQ(write_grid_preview(*dir, tif, small), grid_path);
  EXPECT_EQ(std::filesystem::file_size(grid_path), small.size());
  const auto again = render_detail_preview(app, tif.native());
  ASSERT_TRUE(again) << again.error();
  const auto bytes = testing::read_file(*again);
  const auto header = read_jpeg_header(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  ASSERT_TRUE(header);
  EXPECT_EQ(header->width, 1200u);
  // Saved previews get mode 0644, whatever mode the temporary file was created with.
  EXPECT_EQ((std::filesystem::status(*again).permissions() & std::filesystem::perms::all),
            std::filesystem::perms(0644));
}

// Temporary files a killed writer left are removed at the next save once they
// are an hour old; younger ones may belong to a writer still at work.
TEST_F(PreviewsTest, StaleTemporaryFilesGoAtTheNextSave) {
  const auto dir = *previews_dir(t.folders);
  // 64 hex characters, the same length as a real preview name.
  const std::string hex(64, 'a');
  struct Case {
    std::string name;
    std::int64_t age;
    bool stays;
  };
  const std::int64_t now = std::time(nullptr);
  // Only the two-hour-old temporary file goes. The minute-old one is too young, the final .jpg is
  // not temporary, and "notes.tmp-1" and the ".tmp-Old" name are left despite their age because
  // their names are not treated as temporary.
  const Case cases[] = {{hex + ".jpg.tmp-Ab12Cd", 2 * 3600, false}, {hex + ".jpg.tmp-Xy34Zw", 60, true},
                        {hex + ".jpg", 5 * 3600, true},             {"notes.tmp-1", 5 * 3600, true},
                        {hex + ".jpg.tmp-Old", 5 * 3600, true}};
  for (const Case& c : cases) {
    testing::write_file(dir / c.name, "x");
    set_mtime(dir / c.name, now - c.age);
  }
  remove_stale_previews(dir);
  for (const Case& c : cases) EXPECT_EQ(std::filesystem::exists(dir / c.name), c.stays) << c.name;
  // Writing a detail preview is such a save.
  const auto stale = dir / (hex + ".jpg.tmp-Qq11Ww");
  testing::write_file(stale, "x");
  // Two hours old, past the one-hour limit, so the save in the next call must remove it.
  set_mtime(stale, now - 7200);
  const auto raw = thumb_raw(photos() / "x.nef", 1);
  auto app = t.app();
  ASSERT_TRUE(render_detail_preview(app, raw.native()));
  EXPECT_FALSE(std::filesystem::exists(stale));
  EXPECT_TRUE(is_temporary_file_name("cache.json.tmp-a1B2c3"));
  // A name needs something before ".tmp-" to count as temporary.
  EXPECT_FALSE(is_temporary_file_name(".tmp-a1B2c3"));
}

// TIFF photos, which the web view cannot draw, get a full-size detail preview
// as RAW and HEIF photos do, turned by their EXIF orientation, once per state.
TEST_F(PreviewsTest, DetailOfATiffPhotoAtFullSizeTurned) {
  auto app = t.app();
  const auto tif = photos() / "scan.TIFF";
  std::filesystem::create_directories(photos());
  run_tool("convert -size 300x200 gradient:red-blue " + quoted(tif));
  run_tool("exiftool -q -overwrite_original -Orientation#=6 " + quoted(tif));
  const auto reply = render_detail_preview(app, tif.native());
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(*reply, (previews() / preview_file_name(tif, "detail")).native());
  const auto bytes = testing::read_file(*reply);
  const auto header = read_jpeg_header(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  ASSERT_TRUE(header);
  // Orientation 6 turns the 300x200 scan into 200 wide and 300 tall at full size.
  EXPECT_EQ(header->width, 200u);
  EXPECT_EQ(header->height, 300u);
  set_mtime(*reply, 1000);
  EXPECT_EQ(render_detail_preview(app, tif.native()), *reply);
  struct stat st {};
  ASSERT_EQ(::stat(reply->c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1000);  // not written again

  const auto damaged = photos() / "damaged.tif";
  // A file with a TIFF-like start but no valid content fails to decode; a missing TIFF gives the
  // same text, not a system error.
  testing::write_file(damaged, "II*\0 not really");
  EXPECT_EQ(render_detail_preview(app, damaged.native()), std::unexpected(std::string("could not decode")));
  EXPECT_EQ(render_detail_preview(app, (photos() / "gone.tif").native()),
            std::unexpected(std::string("could not decode")));
}

}  // namespace
}  // namespace tavrek

/*
 * Exercises the scan cache from end to end: where its file lives, what a save writes and a load
 * gives back, which records make it into the cache, which JSON texts the reader accepts or
 * rejects, and how a save or load behaves when the file's place holds a FIFO, the disk fills up or
 * old temporary files lie beside it. The helpers build records for real files and set their
 * modification times, so each test can compare the stamps that a save reads from disk with what a
 * later load returns. Every test works in its own TempDir.
 */
#include "cache/scan_cache.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "sha256/sha256.h"
#include "support/returns_past_fifo.h"
#include "support/small_mount.h"
#include "support/temp_dir.h"

namespace tavrek {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

// Builds a record whose path and preview are the file's own path, with fixed values in the other
// photo fields, so a round trip can compare the whole record with operator==. The size of 3 is the
// record's own field; the size stored beside it in the cache is read from the file at save time.
Record record_for(const fs::path& file, std::optional<std::string> sha = std::nullopt) {
  Record r;
  r.photo.path = file.native();
  r.photo.name = file.filename().native();
  r.photo.size = 3;
  r.photo.width = 2;
  r.photo.height = 1;
  r.photo.taken = 1600000000;
  r.photo.blur = 12.5;
  r.photo.preview = file.native();
  r.sha = std::move(sha);
  // A fixed non-zero hash, so a round trip compares a set value rather than an empty one.
  r.phash = 0xF000000000000000u;
  return r;
}

// ASSERT_EQ in a void helper only returns from the helper on failure; the calling test goes on
// running.
void set_mtime(const fs::path& p, std::int64_t seconds) {
  // utimensat takes the access time first and the modification time second; both are set to the
  // same whole second, and flag 0 follows a link at P.
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
}

// A valid entry body for path P in the cache text.
std::string entry_json(std::string_view path) {
  // The name field is always "a.jpg" whatever P is, and blur, kind, sha and phash are null, so
  // only the path varies between entries built here.
  return R"({"mtime":100,"size":3,"record":{"photo":{"path":")" + std::string(path) +
         R"(","name":"a.jpg","size":3,"width":0,"height":0,"taken":100,"blur":null,"preview":")" +
         std::string(path) + R"(","kind":null},"sha":null,"phash":null}})";
}

TEST(ScanCachePath, NamedByTheDigestOfTheFolderTextAndMadeOnDemand) {
  TempDir dir;
  const AppFolders folders{dir / "local", dir / "roaming"};
  // The file name is the SHA-256 of the folder text exactly as given, under a "scans" folder
  // inside the local app folder.
  const auto p = scan_cache_path(folders, "/home/u/Pictures");
  ASSERT_TRUE(p);
  EXPECT_EQ(*p, dir / "local" / "scans" / (text_sha256("/home/u/Pictures") + ".json"));
  EXPECT_TRUE(fs::is_directory(dir / "local" / "scans"));
  // No normalisation: another spelling is another file.
  EXPECT_NE(*scan_cache_path(folders, "/home/u/Pictures/"), *p);
  // With no local folder there is no cache path at all.
  EXPECT_FALSE(scan_cache_path(AppFolders{}, "/x"));
  // A regular file named "scans" stops the folder from being made, and the path lookup then
  // reports none instead of a path it cannot use.
  write_file(dir / "blocked" / "scans", "a file where the folder should be");
  EXPECT_FALSE(scan_cache_path(AppFolders{dir / "blocked", std::nullopt}, "/x"));
}

TEST(ScanCache, SaveThenLoadGivesEachRecordWithTheFileStampAtSaveTime) {
  TempDir dir;
  write_file(dir / "a.jpg", "abc");
  write_file(dir / "b.jpg", "abcdef");
  set_mtime(dir / "a.jpg", 1500000000);
  const std::vector<Record> records{record_for(dir / "a.jpg", "ff"), record_for(dir / "b.jpg")};
  const auto cache = dir / "cache.json";
  // The cache file sits in the same folder as the photos, which is why three entries are expected
  // below.
  ASSERT_TRUE(save_scan_cache(cache, records));
  const CacheMap loaded = load_scan_cache(cache);
  ASSERT_EQ(loaded.size(), 2u);
  const CachedFile& a = loaded.at((dir / "a.jpg").native());
  // The mtime set above comes back, showing the stamp is read from the file at save time and not
  // taken from the record.
  EXPECT_EQ(a.mtime, 1500000000);
  EXPECT_EQ(a.size, 3u);
  EXPECT_EQ(a.record, records[0]);  // the sha is stored too
  // b.jpg holds six bytes while its record says 3: the stored size is the file's, not the
  // record's.
  EXPECT_EQ(loaded.at((dir / "b.jpg").native()).size, 6u);
  // Nothing is left beside the cache file.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3);
}

TEST(ScanCache, EntriesOnlyForFilesThatStillExistWithATimeAfter1970) {
  TempDir dir;
  write_file(dir / "old.jpg", "x");
  // A negative time puts old.jpg before 1970, so build_scan_cache drops it; gone.jpg is dropped
  // because it does not exist.
  set_mtime(dir / "old.jpg", -315619200);
  write_file(dir / "ok.jpg", "x");
  Record later = record_for(dir / "ok.jpg");
  later.photo.width = 99;
  const auto files = build_scan_cache({record_for(dir / "old.jpg"), record_for(dir / "gone.jpg"),
                                       record_for(dir / "ok.jpg"), later});
  ASSERT_EQ(files.size(), 1u);
  // Two records name ok.jpg; the one later in the list replaces the earlier, so the width is 99.
  EXPECT_EQ(files.at((dir / "ok.jpg").native()).record.photo.width, 99u);  // the later record wins
}

TEST(ScanCache, EmptyScanWritesTheEmptyForm) {
  TempDir dir;
  ASSERT_TRUE(save_scan_cache(dir / "c.json", {}));
  // Even with no records, the text carries the version and an empty files object, in that key
  // order.
  EXPECT_EQ(testing::read_file(dir / "c.json"), R"({"version":1,"files":{}})");
}

TEST(ScanCache, ReaderTable) {
  const std::string e = entry_json("/p/a.jpg");
  // Cuts the record object out of an entry: from the position of {"photo" up to but not including
  // the last character, the closing brace of the entry itself, so rec is
  // {"photo":...,"phash":null}.
  const std::string rec = e.substr(e.find("{\"photo\""), e.size() - e.find("{\"photo\"") - 1);  // the record alone
  struct Case { std::string text; std::size_t files; };  // files: entries read; npos: rejected
  constexpr std::size_t kRejected = std::string::npos;
  // Accepted forms: keys in either order, whitespace around the text, a top-level array [version,
  // files], an entry as an array [mtime, size, record], and unknown keys anywhere. Rejected: a
  // missing or duplicated key, a version that is not a whole number fitting 32 unsigned bits
  // (4294967296 is one past), a mtime or size that is fractional, negative or past the signed
  // 64-bit range (9223372036854775808 is one past), arrays of the wrong length, wrong kinds, and
  // any trailing text.
  const Case cases[] = {
      {R"({"version":1,"files":{}})", 0},
      {" \n" R"({"files":{"/p/a.jpg":)" + e + R"(},"version":1})" "\t\n", 1},
      {R"({"version":1,"files":{"/p/a.jpg":)" + e + R"(,"/p/b.jpg":)" + entry_json("/p/b.jpg") + "}}", 2},
      {R"([1,{"/p/a.jpg":)" + e + "}]", 1},
      {R"({"version":1,"files":{"/p/a.jpg":[100,3,)" + rec + "]}}", 1},
      {R"({"version":1,"files":{"/p/a.jpg":{"mtime":1,"size":3,"extra":[{}],"record":)" + rec + "}}}", 1},
      {R"({"version":1,"extra":null,"files":{}})", 0},
      {R"({"version":1})", kRejected},
      {R"({"files":{}})", kRejected},
      {R"({"version":1,"version":1,"files":{}})", kRejected},
      {R"({"version":1.0,"files":{}})", kRejected},
      {R"({"version":4294967296,"files":{}})", kRejected},
      {R"({"version":-1,"files":{}})", kRejected},
      {R"({"version":"1","files":{}})", kRejected},
      {R"({"version":1,"files":[]})", kRejected},
      {R"({"version":1,"files":null})", kRejected},
      {R"([1])", kRejected},
      {R"([1,{},2])", kRejected},
      {R"("cache")", kRejected},
      {R"({"version":1,"files":{}} {})", kRejected},
      {R"({"version":1,"files":{"/p/a.jpg":{"mtime":1.5,"size":3,"record":)" + rec + "}}}",
       kRejected},
      {R"({"version":1,"files":{"/p/a.jpg":{"mtime":1,"size":-3,"record":)" + rec + "}}}",
       kRejected},
      {R"({"version":1,"files":{"/p/a.jpg":{"mtime":9223372036854775808,"size":3,"record":)" +
           rec + "}}}",
       kRejected},
      {R"({"version":1,"files":{"/p/a.jpg":{"mtime":1,"mtime":1,"size":3,"record":)" +
           rec + "}}}",
       kRejected},
      {R"({"version":1,"files":{"/p/a.jpg":{"mtime":1,"record":)" + rec + "}}}",
       kRejected},
      {R"({"version":1,"files":{"/p/a.jpg":[1,3]}})", kRejected},
      {R"({"version":1,"files":{"/p/a.jpg":"x"}})", kRejected},
      // One bad entry spoils the whole cache, good entries included.
      {R"({"version":1,"files":{"/p/b.jpg":)" + entry_json("/p/b.jpg") +
           R"(,"/p/a.jpg":{"mtime":1,"size":3,"record":{"sha":null}}}})",
       kRejected},
  };
  for (const auto& c : cases) {
    auto cache = scan_cache_from_json(c.text);
    if (c.files == kRejected) {
      EXPECT_FALSE(cache) << c.text;
    } else {
      // cache.error() is only read when the parse failed, so the message explains a rejected text
      // that should have been accepted.
      ASSERT_TRUE(cache) << c.text << " -> " << cache.error();
      EXPECT_EQ(cache->files.size(), c.files) << c.text;
    }
  }
  // Rejections name the struct and, for the array form, how many elements it needs: ScanCache
  // takes two, CachedFile three.
  auto arr = scan_cache_from_json("[1]");
  ASSERT_FALSE(arr);
  EXPECT_NE(arr.error().find("struct ScanCache with 2 elements"), std::string::npos) << arr.error();
  auto entry = scan_cache_from_json(R"({"version":1,"files":{"/p/a.jpg":[1,3]}})");
  ASSERT_FALSE(entry);
  EXPECT_NE(entry.error().find("struct CachedFile with 3 elements"), std::string::npos) << entry.error();
  auto kind = scan_cache_from_json("true");
  ASSERT_FALSE(kind);
  EXPECT_NE(kind.error().find("struct ScanCache"), std::string::npos) << kind.error();
}

TEST(ScanCache, AKeyGivenTwiceInFilesTakesTheLaterEntry) {
  std::string later = entry_json("/p/a.jpg");
  // The replaced text "mtime":100 is exactly 11 characters long, so only the number changes to
  // 200.
  later.replace(later.find("\"mtime\":100"), 11, "\"mtime\":200");
  // Unlike a repeated field inside one entry, which the table rejects, a path repeated in files is
  // allowed and its later entry wins.
  auto cache = scan_cache_from_json(R"({"version":1,"files":{"/p/a.jpg":)" + entry_json("/p/a.jpg") +
                                    R"(,"/p/a.jpg":)" + later + "}}");
  ASSERT_TRUE(cache) << cache.error();
  ASSERT_EQ(cache->files.size(), 1u);
  EXPECT_EQ(cache->files.at("/p/a.jpg").mtime, 200);
}

TEST(ScanCache, LoadGivesNothingForMissingWrongVersionOrTornFiles) {
  TempDir dir;
  EXPECT_TRUE(load_scan_cache(dir / "missing.json").empty());
  // Any version other than 1, higher or lower, makes the load return an empty map rather than an
  // error.
  for (const char* version : {"2", "3", "0"}) {
    write_file(dir / "other.json",
               R"({"version":)" + std::string(version) + R"(,"files":{"/p/a.jpg":)" + entry_json("/p/a.jpg") + "}}");
    EXPECT_TRUE(load_scan_cache(dir / "other.json").empty()) << version;
  }
  const std::string good = R"({"version":1,"files":{"/p/a.jpg":)" + entry_json("/p/a.jpg") + "}}";
  write_file(dir / "good.json", good);
  EXPECT_EQ(load_scan_cache(dir / "good.json").size(), 1u);
  // Cut anywhere before its end, the file is not used at all.
  for (std::size_t n = 0; n < good.size(); ++n) {
    write_file(dir / "torn.json", good.substr(0, n));
    EXPECT_TRUE(load_scan_cache(dir / "torn.json").empty()) << n;
  }
  // Loading a folder path gives an empty map too.
  EXPECT_TRUE(load_scan_cache(dir.path()).empty());  // a folder in its place
}

// A FIFO in the cache file's place is an unreadable cache, found so at once:
// an open that waited for a writer would hold the scan out of Cancel's reach.
TEST(ScanCache, AFifoInTheFilesPlaceIsNoCacheAndNeverBlocks) {
  TempDir dir;
  const fs::path fifo = dir / "fifo.json";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The map is filled first so that an empty result proves the load replaced it.
  CacheMap loaded{{"marker", CachedFile{}}};
  EXPECT_TRUE(testing::returns(fifo, [&] { loaded = load_scan_cache(fifo); }));
  EXPECT_TRUE(loaded.empty());
  // The next save puts a sound cache in its place.
  write_file(dir / "a.jpg", "abc");
  ASSERT_TRUE(save_scan_cache(fifo, {record_for(dir / "a.jpg")}));
  // symlink_status looks at the entry itself, so this shows the FIFO was replaced by a regular
  // file rather than written through.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(fifo)));
  EXPECT_EQ(load_scan_cache(fifo).size(), 1u);
}

TEST(ScanCache, AFailedSaveLeavesTheOldFileWholeAndNoTemporaryFile) {
  // A 32 KiB tmpfs, so a large enough save runs out of space partway through.
  testing::SmallMount disk(32 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here (needs root): full-disk case not run";
  write_file(disk.path() / "a.jpg", "abc");
  const auto cache = disk.path() / "cache.json";
  ASSERT_TRUE(save_scan_cache(cache, {record_for(disk.path() / "a.jpg")}));
  const std::string before = testing::read_file(cache);
  std::vector<Record> many;
  Record big = record_for(disk.path() / "a.jpg");
  // A 100000-byte name alone is about three times the whole disk, so the write cannot complete.
  big.photo.name = std::string(100000, 'n');  // far more than the disk holds
  many.push_back(big);
  EXPECT_FALSE(save_scan_cache(cache, many));
  // The failed save leaves the earlier cache byte for byte, and it still loads with its one entry.
  EXPECT_EQ(testing::read_file(cache), before);
  EXPECT_EQ(load_scan_cache(cache).size(), 1u);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(disk.path())) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  // Sorted names show that only the photo and the cache remain, with no temporary file left by the
  // failed save.
  EXPECT_EQ(names, (std::vector<std::string>{"a.jpg", "cache.json"}));
}

// A save killed before its rename leaves a temporary file; the next save
// removes it once it is an hour old, and leaves younger ones to their writer.
TEST(ScanCache, ASaveRemovesTemporaryFilesAnHourOld) {
  TempDir dir;
  write_file(dir / "a.jpg", "abc");
  const auto cache = dir / "scans" / "c.json";
  // The temporary files belong to other cache names in the same folder; a save cleans up any it
  // finds there, not only its own.
  const auto old_tmp = dir / "scans" / "d.json.tmp-Q1w2E3";
  const auto young_tmp = dir / "scans" / "e.json.tmp-R4t5Y6";
  write_file(old_tmp, "{\"vers");
  write_file(young_tmp, "{\"vers");
  const std::int64_t now = std::time(nullptr);
  // 3606 seconds old: past the hour, with five seconds of slack for the time the test takes.
  set_mtime(old_tmp, now - 3601 - 5);
  // Ten minutes old, so still taken to belong to a save in progress.
  set_mtime(young_tmp, now - 600);
  ASSERT_TRUE(save_scan_cache(cache, {record_for(dir / "a.jpg")}));
  EXPECT_FALSE(fs::exists(old_tmp));
  EXPECT_TRUE(fs::exists(young_tmp));
  EXPECT_EQ(load_scan_cache(cache).size(), 1u);
}

}  // namespace
}  // namespace tavrek

#include "scan/run_scan.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <set>

#include "grouping/photo_groups.h"
#include "image/image_libraries.h"
#include "json/json_reader.h"
#include "sha256/sha256.h"
#include "support/collecting_emitter.h"
#include "support/fake_attributes.h"
#include "image/image_fixtures.h"
#include "support/mounts.h"
#include "support/returns_past_fifo.h"
#include "support/temp_dir.h"
#include "walk/photo_walk.h"

namespace tavrek {
namespace {

namespace fs = std::filesystem;
using testing::Event;
using testing::write_file;

struct Progress {
  std::uint64_t done, total, phase;
};

Progress parse_progress(const std::string& payload) {
  json::Reader r(payload);
  Progress p{};
  EXPECT_TRUE(r.begin_object());
  for (auto k = r.next_key(); k && *k; k = r.next_key()) {
    const std::uint64_t v = r.read_u64().value_or(999999);
    if (**k == "done") p.done = v;
    if (**k == "total") p.total = v;
    if (**k == "phase") p.phase = v;
  }
  return p;
}

Record marker_record(const std::string& path) {
  Record r;
  r.photo.path = r.photo.preview = path;
  r.photo.name = "previous";
  return r;
}

class RunScan : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { init_image_libraries(); }

  RunScan() : folder(dir / "photos"), app{state, cancel, AppFolders{dir / "data", dir / "data"}, emitter, attrs} {
    fs::create_directories(folder);
  }

  std::expected<std::uint64_t, std::string> scan() { return run_scan(app, folder.native()); }
  std::expected<std::uint64_t, std::string> scan(const std::string& text) { return run_scan(app, text); }

  fs::path cache_file(const std::string& text) const {
    return dir / "data" / "scans" / (text_sha256(text) + ".json");
  }
  fs::path cache_file() const { return cache_file(folder.native()); }

  // The `done` values of one phase's events, sorted (workers send them in any order).
  std::vector<std::uint64_t> dones(std::uint64_t phase, std::uint64_t* total = nullptr) const {
    std::vector<std::uint64_t> out;
    for (const auto& p : emitter.payloads(kScanProgressEvent)) {
      const Progress g = parse_progress(p);
      if (g.phase != phase) continue;
      out.push_back(g.done);
      if (total) *total = g.total;
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  // Puts a record and a batch in the state, as an earlier scan and move would.
  void seed_state() {
    auto s = state.lock();
    s->records = {marker_record("/earlier/a.jpg")};
    s->trashed["1700000000000"] = {marker_record("/earlier/b.jpg")};
    s->offline = {"/earlier/c.jpg"};
  }
  std::vector<std::string> record_paths() {
    auto s = state.lock();
    std::vector<std::string> out;
    for (const auto& r : s->records) out.push_back(r.photo.path);
    return out;
  }

  // Rewrites the cache with a mark in every entry, so reused records can be told
  // from freshly analysed ones.
  void mark_cache() {
    auto cache = scan_cache_from_json(testing::read_file(cache_file()));
    ASSERT_TRUE(cache);
    for (auto& [k, e] : cache->files) e.record.photo.width = 777;
    write_file(cache_file(), scan_cache_to_json(*cache));
  }
  std::map<std::string, std::uint32_t> widths() {
    auto s = state.lock();
    std::map<std::string, std::uint32_t> out;
    for (const auto& r : s->records) out[fs::path(r.photo.path).filename()] = r.photo.width;
    return out;
  }

  testing::TempDir dir;
  fs::path folder;
  ScanState state;
  Cancel cancel;
  testing::CollectingEmitter emitter;
  testing::FakeAttributes attrs;
  AppHandle app;
};

TEST_F(RunScan, RefusesWhatIsNoFolderAndBundlesBeforeTouchingAnything) {
  write_file(folder / "a.jpg", "x");
  fs::create_directories(folder / "Lib.PhotosLibrary" / "sub");
  seed_state();
  struct Case { fs::path path; const char* error; };
  const Case cases[] = {
      {folder / "a.jpg", "not a directory"},
      {folder / "missing", "not a directory"},
      {"", "not a directory"},
      {folder / "Lib.PhotosLibrary", "library"},
      {folder / "Lib.PhotosLibrary" / "sub", "library"},
      {folder / "Lib.PhotosLibrary" / "sub/", "library"},
  };
  for (const auto& c : cases) {
    const auto r = scan(c.path.native());
    ASSERT_FALSE(r) << c.path;
    EXPECT_EQ(r.error(), c.error) << c.path;
  }
  EXPECT_TRUE(emitter.events().empty());
  EXPECT_FALSE(fs::exists(dir / "data"));
  auto s = state.lock();
  EXPECT_EQ(s->records.size(), 1u);
  EXPECT_EQ(s->trashed.size(), 1u);
  EXPECT_EQ(s->offline, std::vector<std::string>{"/earlier/c.jpg"});
}

TEST_F(RunScan, EmptyFolderSendsTheFirstEventsWritesAnEmptyCacheAndClearsTheState) {
  seed_state();
  const auto r = scan();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, 0u);
  EXPECT_EQ(emitter.events(), (std::vector<Event>{{"scan-skipped", "0"},
                                                  {"scan-progress", R"({"done":0,"total":0,"phase":1})"},
                                                  {"scan-progress", R"({"done":0,"total":0,"phase":2})"}}));
  EXPECT_EQ(testing::read_file(cache_file()), R"({"version":1,"files":{}})");
  auto s = state.lock();
  EXPECT_TRUE(s->records.empty());
  EXPECT_TRUE(s->trashed.empty());
  EXPECT_TRUE(s->offline.empty());
}

TEST_F(RunScan, RecordsComeInWalkOrderAndOnlyFilesSharingALengthAreHashed) {
  write_file(folder / "one.jpg", "1");
  write_file(folder / "sub" / "same1.png", "abc");
  write_file(folder / "sub" / "same2.png", "xyz");
  write_file(folder / "copy.jpg", "abc");
  write_file(folder / "notes.txt", "abc");  // no photo: takes no part
  const auto r = scan();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, 4u);
  std::vector<std::string> walked;
  PhotoWalk w(folder);
  while (auto f = w.next()) walked.push_back(*f);
  EXPECT_EQ(record_paths(), walked);
  std::map<std::string, std::optional<std::string>> sha;
  for (const auto& rec : state.lock()->records) sha[fs::path(rec.photo.path).filename()] = rec.sha;
  EXPECT_EQ(sha["one.jpg"], std::nullopt);
  EXPECT_EQ(sha["same1.png"], text_sha256("abc"));
  EXPECT_EQ(sha["copy.jpg"], text_sha256("abc"));
  EXPECT_EQ(sha["same2.png"], text_sha256("xyz"));
  std::uint64_t total = 0;
  EXPECT_EQ(dones(1, &total), (std::vector<std::uint64_t>{0, 3}));
  EXPECT_EQ(total, 3u);
}

TEST_F(RunScan, ProgressCadenceOfBothPhases) {
  // 30 files of one length: 30 hash candidates and 30 local files.
  // GCC 12 at -O3 sees a bogus overlap in std::string when a one-character literal is put in front of a
  // string (GCC bug 105329): the literal and the new string never share storage.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
  for (int i = 0; i < 30; ++i) write_file(folder / ("p" + std::to_string(100 + i) + ".jpg"), std::to_string(100 + i));
#pragma GCC diagnostic pop
  ASSERT_TRUE(scan());
  std::uint64_t total = 0;
  EXPECT_EQ(dones(1, &total), (std::vector<std::uint64_t>{0, 25, 30}));
  EXPECT_EQ(total, 30u);
  EXPECT_EQ(dones(2, &total), (std::vector<std::uint64_t>{0, 5, 10, 15, 20, 25, 30}));
  EXPECT_EQ(total, 30u);
  std::set<std::string> shas;
  for (const auto& rec : state.lock()->records) shas.insert(rec.sha.value_or(""));
  EXPECT_EQ(shas.size(), 30u);
  EXPECT_FALSE(shas.contains(""));

  // 12 files of different lengths: no candidate, so phase 1 sends only its first event.
  fs::remove_all(folder);
  for (int i = 0; i < 12; ++i) write_file(folder / ("q" + std::to_string(i) + ".jpg"), std::string(i + 1, 'q'));
  emitter.clear();
  ASSERT_TRUE(scan());
  EXPECT_EQ(dones(1, &total), (std::vector<std::uint64_t>{0}));
  EXPECT_EQ(total, 0u);
  EXPECT_EQ(dones(2, &total), (std::vector<std::uint64_t>{0, 5, 10, 12}));
  EXPECT_EQ(total, 12u);
  for (const auto& rec : state.lock()->records) EXPECT_EQ(rec.sha, std::nullopt);
}

TEST_F(RunScan, CandidatesThatCannotBeReadAreCountedWithoutASha) {
  write_file(folder / "a.jpg", "aaaa");
  write_file(folder / "b.jpg", "bb");
  write_file(folder / "c.jpg", "c");
  // Both vanish after the walk: their lengths read as 0, which makes them a pair.
  emitter.on_event([&](const Event& e) {
    if (e.name == kScanSkippedEvent) {
      fs::remove(folder / "a.jpg");
      fs::remove(folder / "b.jpg");
    }
  });
  const auto r = scan();
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, 3u);
  std::uint64_t total = 0;
  EXPECT_EQ(dones(1, &total), (std::vector<std::uint64_t>{0, 2}));
  EXPECT_EQ(total, 2u);
  for (const auto& rec : state.lock()->records) EXPECT_EQ(rec.sha, std::nullopt) << rec.photo.path;
}

TEST_F(RunScan, PlaceholdersAreSetApartCountedAndPublished) {
  write_file(folder / "a.jpg", "same");
  write_file(folder / "b.jpg", "same");
  write_file(folder / "c.jpg", "same");
  std::vector<std::string> walked;
  PhotoWalk w(folder);
  while (auto f = w.next()) walked.push_back(*f);
  attrs.mark(walked[0], kAttrOffline);
  attrs.mark(walked[2], kAttrRecallOnDataAccess);
  const auto r = scan();
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, 1u);
  EXPECT_EQ(emitter.payloads(kScanSkippedEvent), std::vector<std::string>{"2"});
  EXPECT_EQ(state.lock()->offline, (std::vector<std::string>{walked[0], walked[2]}));
  EXPECT_EQ(record_paths(), std::vector<std::string>{walked[1]});
  // The one local file shares its length with no other local file.
  EXPECT_EQ(state.lock()->records[0].sha, std::nullopt);

  attrs.mark(walked[1], kAttrRecallOnOpen);
  emitter.clear();
  ASSERT_EQ(scan().value_or(99), 0u);
  EXPECT_EQ(emitter.payloads(kScanSkippedEvent), std::vector<std::string>{"3"});
  EXPECT_EQ(dones(1), std::vector<std::uint64_t>{0});
  EXPECT_EQ(dones(2), std::vector<std::uint64_t>{0});
  EXPECT_EQ(state.lock()->offline, walked);
  EXPECT_TRUE(state.lock()->records.empty());
}

// Where `Cancel` is set, what the scan has sent and changed.
TEST_F(RunScan, EachCancellationPointLeavesRecordsTrashAndCacheAsTheyWere) {
  // Enough files that the workers busy when Cancel is set cannot finish the phase.
  // GCC 12 at -O3 sees a bogus overlap in std::string when a one-character literal is put in front of a
  // string (GCC bug 105329): the literal and the new string never share storage.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
  for (int i = 0; i < 60; ++i) write_file(folder / ("p" + std::to_string(i) + ".jpg"), "same");
#pragma GCC diagnostic pop
  write_file(folder / "cloud.jpg", "x");
  attrs.mark(folder / "cloud.jpg", kAttrOffline);
  struct Case {
    const char* when;
    std::function<bool(const Progress&, const Event&)> trigger;
    std::vector<std::uint64_t> phase1, phase2;  // done values that must come
    std::uint64_t phase2_missing;               // a done value that must not come
  };
  const Case cases[] = {
      {"after the walk", [](const Progress&, const Event& e) { return e.name == kScanSkippedEvent; }, {}, {}, 0},
      {"in phase 1", [](const Progress& p, const Event&) { return p.phase == 1 && p.done == 0; }, {0}, {0}, 60},
      {"in phase 2", [](const Progress& p, const Event&) { return p.phase == 2 && p.done == 5; },
       {0, 60}, {0, 5}, 60},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.when);
    fs::remove_all(dir / "data");
    fs::create_directories(cache_file().parent_path());
    write_file(cache_file(), "earlier cache");
    seed_state();
    cancel.store(false);
    emitter.clear();
    emitter.on_event([&](const Event& e) {
      const Progress p = e.name == kScanProgressEvent ? parse_progress(e.payload) : Progress{};
      if (c.trigger(p, e)) cancel.store(true);
    });
    const auto r = scan();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "cancelled");
    EXPECT_EQ(emitter.payloads(kScanSkippedEvent), std::vector<std::string>{"1"});
    const auto got1 = dones(1), got2 = dones(2);
    for (auto d : c.phase1) EXPECT_TRUE(std::count(got1.begin(), got1.end(), d)) << "phase 1 done " << d;
    for (auto d : c.phase2) EXPECT_TRUE(std::count(got2.begin(), got2.end(), d)) << "phase 2 done " << d;
    if (c.phase1.empty()) {
      EXPECT_TRUE(got1.empty());
    }
    if (c.phase2.empty()) {
      EXPECT_TRUE(got2.empty());
    }
    if (c.phase2_missing) {
      EXPECT_FALSE(std::count(got2.begin(), got2.end(), c.phase2_missing));
    }
    EXPECT_EQ(testing::read_file(cache_file()), "earlier cache");
    auto s = state.lock();
    EXPECT_EQ(s->offline, std::vector<std::string>{(folder / "cloud.jpg").native()});
    ASSERT_EQ(s->records.size(), 1u);
    EXPECT_EQ(s->records[0].photo.path, "/earlier/a.jpg");
    EXPECT_EQ(s->trashed.size(), 1u);
  }
}

TEST_F(RunScan, RescanReusesUnchangedFilesAndAnalysesTouchedOnesAgain) {
  for (const char* f : {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "old.jpg"}) write_file(folder / f, f);
  const timespec before_1970[2] = {{-1000, 0}, {-1000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (folder / "old.jpg").c_str(), before_1970, 0), 0);
  ASSERT_TRUE(scan());
  auto first = scan_cache_from_json(testing::read_file(cache_file()));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->files.size(), 4u);  // no entry for a time before 1970
  EXPECT_FALSE(first->files.contains((folder / "old.jpg").native()));

  mark_cache();
  ASSERT_TRUE(scan());
  EXPECT_EQ(widths(), (std::map<std::string, std::uint32_t>{
                          {"a.jpg", 777}, {"b.jpg", 777}, {"c.jpg", 777}, {"d.jpg", 777}, {"old.jpg", 0}}));

  mark_cache();
  const auto now = fs::last_write_time(folder / "a.jpg");
  fs::last_write_time(folder / "a.jpg", now + std::chrono::seconds(10));  // touched
  write_file(folder / "b.jpg", "longer now");                              // new length
  fs::last_write_time(folder / "b.jpg", now);
  fs::last_write_time(folder / "c.jpg", now + std::chrono::milliseconds(1));  // same whole second? see below
  ASSERT_TRUE(scan());
  const auto w = widths();
  EXPECT_EQ(w.at("a.jpg"), 0u);
  EXPECT_EQ(w.at("b.jpg"), 0u);
  EXPECT_EQ(w.at("d.jpg"), 777u);
  // Only whole seconds count: a change within the same second keeps the entry.
  const auto secs = [](fs::file_time_type t) {
    return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
  };
  EXPECT_EQ(w.at("c.jpg"), secs(now) == secs(now + std::chrono::milliseconds(1)) ? 777u : 0u);
}

// A cache of another version is not used: every photo is analysed, and the
// file is replaced by one of the version this program writes.
TEST_F(RunScan, ACacheOfAnotherVersionIsNotUsedAndIsReplaced) {
  write_file(folder / "a.jpg", "a");
  write_file(folder / "b.jpg", "bb");
  ASSERT_TRUE(scan());
  mark_cache();
  const std::string head = R"({"version":1,)";
  const std::string marked = testing::read_file(cache_file());
  ASSERT_EQ(marked.rfind(head, 0), 0u) << marked;
  for (const char* version : {"2", "0"}) {
    SCOPED_TRACE(version);
    write_file(cache_file(), R"({"version":)" + std::string(version) + "," + marked.substr(head.size()));
    ASSERT_TRUE(scan());
    EXPECT_EQ(widths(), (std::map<std::string, std::uint32_t>{{"a.jpg", 0}, {"b.jpg", 0}}));
    auto written = scan_cache_from_json(testing::read_file(cache_file()));
    ASSERT_TRUE(written);
    EXPECT_EQ(written->version, 1u);
    EXPECT_EQ(written->files.size(), 2u);
  }
}

// A FIFO where the folder's cache file should be would hold the scan in its
// open, beyond Cancel's reach; it is an unreadable cache and the scan goes on.
TEST_F(RunScan, AFifoInTheCacheFilesPlaceIsNoCacheAndTheScanCompletes) {
  write_file(folder / "a.jpg", "a");
  fs::create_directories(cache_file().parent_path());
  ASSERT_EQ(::mkfifo(cache_file().c_str(), 0600), 0);
  std::expected<std::uint64_t, std::string> r = std::unexpected("not run");
  EXPECT_TRUE(testing::returns(cache_file(), [&] { r = scan(); }));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, 1u);
  EXPECT_EQ(record_paths(), std::vector<std::string>{(folder / "a.jpg").native()});
  auto written = scan_cache_from_json(testing::read_file(cache_file()));
  ASSERT_TRUE(written);
  EXPECT_EQ(written->files.size(), 1u);
}

TEST_F(RunScan, ReuseWantsThePreviewStillThereAndNeverTakesTheCachedSha) {
  write_file(folder / "raw.cr2", "raw!");
  write_file(folder / "kept.cr2", "kept");
  write_file(folder / "unique.jpg", "u");
  write_file(dir / "data" / "previews" / "kept.jpg", "jpeg");
  ASSERT_TRUE(scan());
  auto cache = scan_cache_from_json(testing::read_file(cache_file()));
  ASSERT_TRUE(cache);
  for (auto& [k, e] : cache->files) {
    e.record.photo.width = 777;
    e.record.sha = "from an earlier scan";
  }
  cache->files.at((folder / "raw.cr2").native()).record.photo.preview = (dir / "data" / "previews" / "gone.jpg");
  cache->files.at((folder / "kept.cr2").native()).record.photo.preview = (dir / "data" / "previews" / "kept.jpg");
  write_file(cache_file(), scan_cache_to_json(*cache));
  ASSERT_TRUE(scan());
  EXPECT_EQ(widths(), (std::map<std::string, std::uint32_t>{{"kept.cr2", 777}, {"raw.cr2", 0}, {"unique.jpg", 777}}));
  std::map<std::string, std::optional<std::string>> sha;
  for (const auto& rec : state.lock()->records) sha[fs::path(rec.photo.path).filename()] = rec.sha;
  EXPECT_EQ(sha["unique.jpg"], std::nullopt);
  EXPECT_EQ(sha["kept.cr2"], text_sha256("kept"));  // this run's hash: the two RAW files share a length
}

TEST_F(RunScan, GridPreviewsAreWrittenOnceAndAMissingOneBringsAnalysisBack) {
  const auto jpg = dir / "src.jpg";
  testing::run_tool("convert -size 96x64 gradient:red-blue " + testing::quoted(jpg));
  testing::run_tool("heif-enc -q 80 " + testing::quoted(jpg) + " -o " + testing::quoted(folder / "shot.heic"));
  testing::run_tool("heif-enc -q 60 " + testing::quoted(jpg) + " -o " + testing::quoted(folder / "kept.heic"));
  write_file(folder / "plain.jpg", testing::read_file(jpg));
  ASSERT_TRUE(scan());
  fs::path shot_preview, kept_preview;
  for (const auto& r : state.lock()->records) {
    const auto name = fs::path(r.photo.path).filename();
    if (name == "plain.jpg") {
      EXPECT_EQ(r.photo.preview, r.photo.path);
    }
    if (name == "shot.heic") shot_preview = r.photo.preview;
    if (name == "kept.heic") kept_preview = r.photo.preview;
  }
  ASSERT_EQ(shot_preview.parent_path(), dir / "data" / "previews");
  ASSERT_TRUE(fs::exists(shot_preview));
  ASSERT_TRUE(fs::exists(kept_preview));
  // An existing preview file is taken as it is, never rewritten; a missing one is made.
  write_file(kept_preview, "not rewritten");
  fs::remove(shot_preview);
  fs::remove_all(dir / "data" / "scans");
  ASSERT_TRUE(scan());  // no cache: both analysed again
  EXPECT_EQ(testing::read_file(kept_preview), "not rewritten");
  EXPECT_TRUE(fs::exists(shot_preview));

  // With the cache, a photo whose preview file is gone is analysed again and its
  // preview made anew; the others are reused.
  mark_cache();
  fs::remove(shot_preview);
  ASSERT_TRUE(scan());
  const auto w = widths();
  EXPECT_NE(w.at("shot.heic"), 777u);
  EXPECT_EQ(w.at("kept.heic"), 777u);
  EXPECT_EQ(w.at("plain.jpg"), 777u);
  EXPECT_TRUE(fs::exists(shot_preview));
}

// A TIFF photo gets a grid preview; one cached as its own preview (as before
// TIFF photos had previews) is analysed again.
TEST_F(RunScan, TiffPhotosGetAGridPreviewAndOneCachedWithoutIsAnalysedAgain) {
  testing::run_tool("convert -size 96x64 gradient:red-blue " + testing::quoted(folder / "scan.tif"));
  testing::run_tool("convert -size 96x64 gradient:red-blue " + testing::quoted(folder / "plain.png"));
  // What a writer killed mid-preview left an hour ago goes at the scan's start.
  const auto stale = dir / "data" / "previews" / "0123.jpg.tmp-Zz99Yy";
  write_file(stale, "cut");
  const timespec old_times[2] = {{std::time(nullptr) - 7200, 0}, {std::time(nullptr) - 7200, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, stale.c_str(), old_times, 0), 0);
  ASSERT_TRUE(scan());
  EXPECT_FALSE(fs::exists(stale));
  std::map<std::string, std::string> previews;
  for (const auto& r : state.lock()->records) previews[fs::path(r.photo.path).filename()] = r.photo.preview;
  EXPECT_EQ(fs::path(previews.at("scan.tif")).parent_path(), dir / "data" / "previews");
  EXPECT_TRUE(fs::exists(previews.at("scan.tif")));
  EXPECT_EQ(previews.at("plain.png"), (folder / "plain.png").native());

  auto cache = scan_cache_from_json(testing::read_file(cache_file()));
  ASSERT_TRUE(cache);
  for (auto& [k, e] : cache->files) {
    e.record.photo.width = 777;
    e.record.photo.preview = e.record.photo.path;
  }
  write_file(cache_file(), scan_cache_to_json(*cache));
  ASSERT_TRUE(scan());
  EXPECT_EQ(widths(), (std::map<std::string, std::uint32_t>{{"plain.png", 777}, {"scan.tif", 96}}));
  for (const auto& r : state.lock()->records) {
    if (fs::path(r.photo.path).filename() == "scan.tif") {
      EXPECT_EQ(r.photo.preview, previews.at("scan.tif"));
    }
  }
}

// A TIFF that fails to decode has no preview and is reused like any photo,
// so a broken TIFF costs no decode on a rescan; a TIFF that decodes still gets
// its preview.
TEST_F(RunScan, ATiffThatFailsToDecodeIsReusedAsItsOwnPreview) {
  write_file(folder / "broken.tif", "II*\0 cut off");
  write_file(folder / "broken.TIFF", "not a tiff at all");
  testing::run_tool("convert -size 96x64 gradient:red-blue " + testing::quoted(folder / "scan.tif"));
  ASSERT_TRUE(scan());
  std::map<std::string, Record> first;
  for (const auto& r : state.lock()->records) first[fs::path(r.photo.path).filename()] = r;
  for (const char* name : {"broken.tif", "broken.TIFF"}) {
    EXPECT_EQ(first.at(name).phash, std::nullopt) << name;
    EXPECT_EQ(first.at(name).photo.preview, first.at(name).photo.path) << name;
  }
  ASSERT_NE(first.at("scan.tif").photo.preview, first.at("scan.tif").photo.path);

  mark_cache();
  ASSERT_TRUE(scan());
  EXPECT_EQ(widths(),
            (std::map<std::string, std::uint32_t>{{"broken.TIFF", 777}, {"broken.tif", 777}, {"scan.tif", 777}}));
  for (const auto& r : state.lock()->records) {
    EXPECT_EQ(r.photo.preview, first.at(fs::path(r.photo.path).filename()).photo.preview) << r.photo.path;
  }
}

// Paths that name the same file, by device and inode, in walk order: the
// first of each file, which is what the scan lists.
std::vector<std::string> first_paths(const std::vector<std::string>& walked) {
  std::vector<std::string> out;
  std::set<std::pair<dev_t, ino_t>> seen;
  for (const auto& f : walked) {
    struct stat st;
    if (::stat(f.c_str(), &st) != 0 || seen.insert({st.st_dev, st.st_ino}).second) out.push_back(f);
  }
  return out;
}

// One file is one photo, whatever number of paths name it: a second path
// would make an exact pair of the file with itself, and trashing the "copy"
// would take the only file. The rescan, with the cache, lists the same.
TEST_F(RunScan, AHardLinkedFileIsOnePhotoUnderItsFirstPath) {
  write_file(folder / "a.jpg", "same");
  write_file(folder / "other.jpg", "diff");  // shares the length, not the file
  fs::create_directories(folder / "sub");
  fs::create_hard_link(folder / "a.jpg", folder / "sub" / "link.jpg");
  fs::create_hard_link(folder / "a.jpg", folder / "link2.jpg");
  std::vector<std::string> walked;
  PhotoWalk w(folder);
  while (auto f = w.next()) walked.push_back(*f);
  ASSERT_EQ(walked.size(), 4u);
  const std::vector<std::string> expected = first_paths(walked);
  ASSERT_EQ(expected.size(), 2u);

  const auto r = scan();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, 2u);
  EXPECT_EQ(record_paths(), expected);
  std::uint64_t total = 0;
  EXPECT_EQ(dones(1, &total), (std::vector<std::uint64_t>{0, 2}));  // the file and other.jpg, once each
  EXPECT_EQ(dones(2, &total), (std::vector<std::uint64_t>{0, 2}));
  const ScanResult result = group_photos(state, 6);
  EXPECT_TRUE(result.groups.empty());
  EXPECT_EQ(result.reclaimable_bytes, 0u);
  auto cache = scan_cache_from_json(testing::read_file(cache_file()));
  ASSERT_TRUE(cache);
  EXPECT_EQ(cache->files.size(), 2u);

  // A cache that still holds the other paths (as one written before this
  // program listed a file once) brings none of them back.
  for (const auto& f : walked) {
    if (!cache->files.contains(f)) {
      CachedFile entry = cache->files.at(expected[0] == f ? expected[1] : expected[0]);
      entry.record.photo.path = entry.record.photo.preview = f;
      cache->files.emplace(f, entry);
    }
  }
  write_file(cache_file(), scan_cache_to_json(*cache));
  mark_cache();
  emitter.clear();
  ASSERT_TRUE(scan());
  EXPECT_EQ(record_paths(), expected);
  for (const auto& [name, width] : widths()) EXPECT_EQ(width, 777u) << name;  // reused
  EXPECT_TRUE(group_photos(state, 6).groups.empty());
}

TEST_F(RunScan, APlaceholderWithTwoPathsIsSkippedOnce) {
  write_file(folder / "cloud.jpg", "c");
  fs::create_hard_link(folder / "cloud.jpg", folder / "cloud-link.jpg");
  write_file(folder / "local.jpg", "l");
  std::vector<std::string> walked;
  PhotoWalk w(folder);
  while (auto f = w.next()) walked.push_back(*f);
  std::vector<std::string> cloud;
  for (const auto& f : walked) {
    if (fs::path(f).filename() != "local.jpg") cloud.push_back(f);
  }
  // The attribute is the file's: both paths carry it.
  for (const auto& f : cloud) attrs.mark(f, kAttrOffline);
  ASSERT_EQ(scan().value_or(99), 1u);
  EXPECT_EQ(emitter.payloads(kScanSkippedEvent), std::vector<std::string>{"1"});
  EXPECT_EQ(state.lock()->offline, std::vector<std::string>{cloud[0]});
  EXPECT_EQ(record_paths(), std::vector<std::string>{(folder / "local.jpg").native()});
}

// The same files reached by a second mount: a folder bound inside the tree, a
// disk mounted at two places, a file bound over another file (whose listing
// still shows the inode underneath: only stat tells the truth).
TEST_F(RunScan, FilesSeenThroughASecondMountAreOnePhotoEach) {
  struct Case {
    const char* what;
    std::function<std::vector<testing::Mount>()> mount;
    std::size_t photos;
  };
  const Case cases[] = {
      {"a folder bound inside the tree",
       [&] {
         write_file(folder / "real" / "x.jpg", "xxxx");
         write_file(folder / "real" / "y.jpg", "yyyy");
         fs::create_directories(folder / "view");
         std::vector<testing::Mount> m;
         m.push_back(testing::Mount::bind(folder / "real", folder / "view"));
         return m;
       },
       2},
      {"a disk mounted twice",
       [&] {
         fs::create_directories(folder / "disk");
         fs::create_directories(folder / "again");
         std::vector<testing::Mount> m;
         m.push_back(testing::Mount::tmpfs(folder / "disk", 1 << 20));
         write_file(folder / "disk" / "x.jpg", "xxxx");
         write_file(folder / "disk" / "deep" / "y.jpg", "yyyy");
         m.push_back(testing::Mount::bind(folder / "disk", folder / "again"));
         return m;
       },
       2},
      {"a file bound over another",
       [&] {
         write_file(folder / "one.jpg", "1111");
         write_file(folder / "two.jpg", "2222");
         std::vector<testing::Mount> m;
         m.push_back(testing::Mount::bind(folder / "one.jpg", folder / "two.jpg"));
         return m;
       },
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::remove_all(dir / "data");
    const std::vector<testing::Mount> mounts = c.mount();
    for (const auto& m : mounts) {
      if (!m.mounted()) GTEST_SKIP() << "cannot mount here (needs root): " << c.what << " not tried";
    }
    std::vector<std::string> walked;
    PhotoWalk w(folder);
    while (auto f = w.next()) walked.push_back(*f);
    ASSERT_EQ(walked.size(), 2 * c.photos);
    const std::vector<std::string> expected = first_paths(walked);
    ASSERT_EQ(expected.size(), c.photos);
    for (int pass = 0; pass < 2; ++pass) {  // fresh, then from the cache
      const auto r = scan();
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(*r, c.photos) << "pass " << pass;
      EXPECT_EQ(record_paths(), expected) << "pass " << pass;
      const ScanResult result = group_photos(state, 6);
      EXPECT_TRUE(result.groups.empty()) << "pass " << pass;
      EXPECT_EQ(result.reclaimable_bytes, 0u) << "pass " << pass;
      if (pass == 0) mark_cache();
    }
    for (const auto& [name, width] : widths()) EXPECT_EQ(width, 777u) << name;
  }
}

TEST_F(RunScan, EachSpellingOfTheFolderHasItsOwnCache) {
  write_file(folder / "a.jpg", "x");
  ASSERT_TRUE(scan(folder.native()));
  ASSERT_TRUE(scan(folder.native() + "/"));
  EXPECT_TRUE(fs::exists(cache_file(folder.native())));
  EXPECT_TRUE(fs::exists(cache_file(folder.native() + "/")));
  // Both texts name the same file; the joined paths are the same too.
  EXPECT_EQ(record_paths(), std::vector<std::string>{(folder / "a.jpg").native()});
}

}  // namespace
}  // namespace tavrek

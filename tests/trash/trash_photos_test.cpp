#include "trash/trash_photos.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <functional>

#include "commands/test_app.h"
#include "trash/manifest.h"
#include "trash/trash_list.h"
#include "trash/trash_restore.h"

namespace tavrek {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TestApp;
using testing::write_file;

using testing::fixed_clock;
// The batch id every move in this fixture gets, unless a folder already holds it; the JSON below
// expects it as "1700000000123".
constexpr std::int64_t kNow = testing::kFixedNow;

class TrashPhotos : public ::testing::Test {
 protected:
  // Writes a photo under the test's photos folder, with "abc" as its bytes by default, and returns
  // its path.
  fs::path photo(const std::string& rel, const std::string& bytes = "abc") {
    const fs::path p = t.dir / "photos" / rel;
    write_file(p, bytes);
    return p;
  }
  // Every call uses fixed_clock, so a second move in the same test meets a taken id and moves on
  // to the next one.
  std::expected<TrashResult, std::string> trash(const std::vector<std::string>& paths) {
    AppHandle app = t.app();
    return trash_photo_batch(app, t.state, paths, fixed_clock);
  }
  // The folder a move lands in when kNow was free.
  fs::path batch() const { return t.trash() / std::to_string(kNow); }

  TestApp t;
};

TEST_F(TrashPhotos, MovesFilesWritesTheManifestAndMovesTheRecords) {
  const fs::path a = photo("a.jpg", "AAA"), raw = photo("b.nef", "RAW"), c = photo("c.jpg");
  const std::string preview = (t.dir / "local/previews/x.jpg").string();
  write_file(preview, "jpeg");
  t.state.lock()->records = {testing::photo_record(a), testing::photo_record(raw, preview),
                             testing::photo_record(c)};

  // The records of the trashed paths leave records for trashed[id] in request order; the record of
  // c, which was not trashed, stays. The manifest stores the preview path, and its file is not
  // moved.
  auto r = trash({a.string(), raw.string()});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(trash_result_to_json(*r), R"({"batch_id":"1700000000123","count":2})");
  EXPECT_FALSE(fs::exists(a));
  EXPECT_EQ(read_file(batch() / "0_a.jpg"), "AAA");
  EXPECT_EQ(read_file(batch() / "1_b.nef"), "RAW");
  EXPECT_EQ(read_file(preview), "jpeg") << "the preview is recorded, not moved";
  // The manifest is a JSON array indented by two spaces, with "preview" null when the record had
  // none.
  EXPECT_EQ(read_file(batch() / "manifest.json"),
            "[\n  {\n    \"original\": \"" + a.string() + "\",\n    \"stored\": \"0_a.jpg\",\n    \"preview\": null\n  },\n"
            "  {\n    \"original\": \"" + raw.string() + "\",\n    \"stored\": \"1_b.nef\",\n    \"preview\": \"" +
                preview + "\"\n  }\n]");

  auto g = t.state.lock();
  ASSERT_EQ(g->records.size(), 1u);
  EXPECT_EQ(g->records[0].photo.path, c.string());
  ASSERT_EQ(g->trashed.at("1700000000123").size(), 2u);
  EXPECT_EQ(g->trashed.at("1700000000123")[1].photo.path, raw.string());
}

TEST_F(TrashPhotos, EmptyRequestMakesAnEmptyBatch) {
  // An empty request still makes a batch folder, whose manifest is "[]", and an empty trashed
  // entry.
  auto r = trash({});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(trash_result_to_json(*r), R"({"batch_id":"1700000000123","count":0})");
  EXPECT_EQ(read_file(batch() / "manifest.json"), "[]");
  EXPECT_TRUE(t.state.lock()->trashed.at("1700000000123").empty());
}

TEST_F(TrashPhotos, SamePathTwiceRollsBackAndLeavesNoBatch) {
  const fs::path a = photo("a.jpg", "AAA");
  t.state.lock()->records = {testing::photo_record(a)};
  // The second move of the same path finds its source gone and fails. The first move is then
  // rolled back: the photo returns, no batch folder is left, and the records are untouched.
  auto r = trash({a.string(), a.string()});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), a.string() + ": No such file or directory");
  EXPECT_EQ(read_file(a), "AAA");
  EXPECT_FALSE(fs::exists(batch()));
  EXPECT_EQ(t.state.lock()->records.size(), 1u);
  EXPECT_TRUE(t.state.lock()->trashed.empty());
}

TEST_F(TrashPhotos, PathWithoutRecordAndSameNamesFromTwoFolders) {
  const fs::path one = photo("x/img.jpg", "1"), two = photo("y/img.jpg", "2");
  t.state.lock()->records = {testing::photo_record(t.dir / "other.jpg")};
  // The index prefix keeps the two photos named img.jpg apart in the batch, and records that match
  // no trashed path stay where they are.
  auto r = trash({one.string(), two.string()});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(read_file(batch() / "0_img.jpg"), "1");
  EXPECT_EQ(read_file(batch() / "1_img.jpg"), "2");
  auto entries = read_manifest(batch());
  ASSERT_TRUE(entries);
  EXPECT_EQ((*entries)[0], (ManifestEntry{one.string(), "0_img.jpg", std::nullopt}));
  EXPECT_EQ(t.state.lock()->records.size(), 1u) << "no record held those paths";
}

TEST_F(TrashPhotos, ATakenBatchIdMovesOnAndTheOldBatchIsUntouched) {
  write_file(batch() / "manifest.json", "[]");
  const fs::path a = photo("a.jpg");
  auto r = trash({a.string()});
  ASSERT_TRUE(r) << r.error();
  // The folder at kNow is taken, so the id becomes kNow + 1, and the older batch's manifest is
  // untouched.
  EXPECT_EQ(r->batch_id, std::to_string(kNow + 1));
  EXPECT_EQ(read_file(batch() / "manifest.json"), "[]");
}

TEST_F(TrashPhotos, UnknownRoamingFolder) {
  t.folders.roaming.reset();
  const fs::path a = photo("a.jpg");
  auto r = trash({a.string()});
  ASSERT_FALSE(r);
  // Without a roaming folder the move fails before touching the photo.
  EXPECT_EQ(r.error(), "unknown path");
  EXPECT_TRUE(fs::exists(a));
}

TEST_F(TrashPhotos, PutBackReturnsFilesAndRecordsAndRemovesTheBatch) {
  const fs::path a = photo("sub/a.jpg", "A"), b = photo("b.jpg", "B"), c = photo("c.jpg", "C");
  t.state.lock()->records = {testing::photo_record(a), testing::photo_record(b), testing::photo_record(c)};
  ASSERT_TRUE(trash({a.string(), b.string()}));
  // Removing the parent folder shows that put-back creates it again for a.
  fs::remove(a.parent_path());  // the former folder is gone meanwhile
  AppHandle app = t.app();
  auto n = undo_trash_batch(app, t.state, std::to_string(kNow));
  ASSERT_TRUE(n) << n.error();
  EXPECT_EQ(*n, 2u);
  EXPECT_EQ(read_file(a), "A");
  EXPECT_EQ(read_file(b), "B");
  EXPECT_FALSE(fs::exists(batch()));
  auto g = t.state.lock();
  // The records that come back are appended after the ones still held, in manifest order.
  ASSERT_EQ(g->records.size(), 3u);
  EXPECT_EQ(g->records[0].photo.path, c.string());
  EXPECT_EQ(g->records[1].photo.path, a.string());
  EXPECT_EQ(g->records[2].photo.path, b.string());
  EXPECT_TRUE(g->trashed.empty());
}

TEST_F(TrashPhotos, PutBackAfterARestartAddsNoRecords) {
  const fs::path a = photo("a.jpg");
  ASSERT_TRUE(trash({a.string()}));
  // A cleared trashed map stands in for a restart: the file still comes back, but no record does,
  // since records return only from trashed.
  t.state.lock()->trashed.clear();
  AppHandle app = t.app();
  EXPECT_EQ(undo_trash_batch(app, t.state, std::to_string(kNow)), 1u);
  EXPECT_TRUE(fs::exists(a));
  EXPECT_TRUE(t.state.lock()->records.empty());
}

TEST_F(TrashPhotos, PutBackStopsAtANameClashAndKeepsTheRest) {
  const fs::path a = photo("a.jpg", "A"), b = photo("b.jpg", "B"), c = photo("c.jpg", "C");
  t.state.lock()->records = {testing::photo_record(a), testing::photo_record(b), testing::photo_record(c)};
  ASSERT_TRUE(trash({a.string(), b.string(), c.string()}));
  write_file(b, "new file");
  AppHandle app = t.app();
  // In manifest order, a returns, b clashes with the new file, and the put-back stops before
  // reaching c.
  auto n = undo_trash_batch(app, t.state, std::to_string(kNow));
  ASSERT_FALSE(n);
  EXPECT_EQ(n.error(), "File exists");
  EXPECT_EQ(read_file(a), "A");
  EXPECT_EQ(read_file(b), "new file") << "never replaced";
  EXPECT_EQ(read_file(batch() / "1_b.jpg"), "B");
  EXPECT_EQ(read_file(batch() / "2_c.jpg"), "C");
  EXPECT_FALSE(fs::exists(c));
  EXPECT_FALSE(fs::exists(batch() / "0_a.jpg"));
  // The manifest now lists what is still stored, and nothing else.
  EXPECT_EQ(read_manifest(batch()), (std::vector<ManifestEntry>{{b.string(), "1_b.jpg", std::nullopt},
                                                                {c.string(), "2_c.jpg", std::nullopt}}));
  // a is home, yet no record has returned and trashed still holds all three, so records come back
  // only once a whole batch is put back.
  EXPECT_TRUE(t.state.lock()->records.empty());
  EXPECT_EQ(t.state.lock()->trashed.at(std::to_string(kNow)).size(), 3u);

  // Once the clash is gone the same put-back brings the other two.
  fs::remove(b);
  auto again = undo_trash_batch(app, t.state, std::to_string(kNow));
  ASSERT_TRUE(again) << again.error();
  // The second put-back counts only the two still stored, and it restores all three records of the
  // batch.
  EXPECT_EQ(*again, 2u);
  EXPECT_EQ(read_file(b), "B");
  EXPECT_EQ(read_file(c), "C");
  EXPECT_EQ(t.state.lock()->records.size(), 3u);
}

// A move cut short between its copy and its removal leaves the photo at both
// paths; only a file with the stored file's very bytes counts as the photo.
TEST(PutBack, APhotoFoundAtHomeWithTheStoredBytesIsHomeAndAnyOtherFileStops) {
  // More than one read's worth, so that a difference late in the file counts.
  std::string bytes((std::size_t{3} << 19) + 7, 'B');
  bytes[1000] = 'x';
  const auto other_at = [&](std::size_t i) {
    std::string s = bytes;
    s[i] = 'y';
    return s;
  };
  struct Case {
    const char* what;
    std::function<void(const fs::path& original, const fs::path& stored)> make;
    bool home;
  };
  // The same bytes, as a copy or as a hard link to the stored file, count as already home. Any
  // difference in length or content, or a symbolic link even to identical bytes, stops the
  // put-back.
  const Case cases[] = {
      {"a copy of the same bytes", [&](const fs::path& o, const fs::path&) { write_file(o, bytes); }, true},
      {"the stored file under a second name", [](const fs::path& o, const fs::path& s) { fs::create_hard_link(s, o); },
       true},
      {"the same length, the last byte other",
       [&](const fs::path& o, const fs::path&) { write_file(o, other_at(bytes.size() - 1)); }, false},
      {"the same length, the first byte other", [&](const fs::path& o, const fs::path&) { write_file(o, other_at(0)); },
       false},
      {"one byte shorter", [&](const fs::path& o, const fs::path&) { write_file(o, bytes.substr(1)); }, false},
      {"one byte longer", [&](const fs::path& o, const fs::path&) { write_file(o, bytes + "B"); }, false},
      {"a link to a copy of the same bytes",
       [&](const fs::path& o, const fs::path&) {
         write_file(o.parent_path() / "elsewhere.jpg", bytes);
         fs::create_symlink(o.parent_path() / "elsewhere.jpg", o);
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestApp t;
    AppHandle app = t.app();
    const fs::path a = t.dir / "photos" / "a.jpg", b = t.dir / "photos" / "b.jpg", cc = t.dir / "photos" / "c.jpg";
    write_file(a, "A");
    write_file(b, bytes);
    write_file(cc, "C");
    t.state.lock()->records = {testing::photo_record(a), testing::photo_record(b), testing::photo_record(cc)};
    ASSERT_TRUE(trash_photo_batch(app, t.state, {a.string(), b.string(), cc.string()}, fixed_clock));
    const fs::path batch = t.trash() / std::to_string(kNow);
    // Makes the situation at b's original path after the move, as left by a move cut short between
    // its copy and its removal.
    c.make(b, batch / "1_b.jpg");
    // A link is recorded as "link" so that the check below sees whether it is still a link, not
    // just what it points to.
    const auto before = fs::is_symlink(b) ? std::string("link") : read_file(b);

    auto n = undo_trash_batch(app, t.state, std::to_string(kNow));
    EXPECT_EQ(read_file(a), "A");
    if (c.home) {
      ASSERT_TRUE(n) << n.error();
      // The count of 3 includes b, which was already home, and the whole batch folder is gone with
      // its stored copy.
      EXPECT_EQ(*n, 3u);
      EXPECT_EQ(read_file(b), bytes);
      EXPECT_EQ(read_file(cc), "C") << "the photos after it came back";
      EXPECT_FALSE(fs::exists(batch));
      EXPECT_EQ(t.state.lock()->records.size(), 3u);
    } else {
      ASSERT_FALSE(n);
      EXPECT_EQ(n.error(), "File exists");
      EXPECT_EQ(fs::is_symlink(b) ? std::string("link") : read_file(b), before) << "never replaced";
      EXPECT_EQ(read_file(batch / "1_b.jpg"), bytes);
      EXPECT_EQ(read_file(batch / "2_c.jpg"), "C");
      // c is not reached, and since the batch did not finish no record has returned.
      EXPECT_FALSE(fs::exists(cc));
      EXPECT_TRUE(t.state.lock()->records.empty());
    }
  }
}

TEST_F(TrashPhotos, PutBackPassesOverStoredFilesDeletedByHand) {
  struct Case {
    std::vector<int> deleted;  // request positions whose stored file the user deleted
    std::uint64_t came_back;
  };
  // Each case lists the positions of the four photos whose stored files are deleted by hand, and
  // the count expected back. With all four deleted the count is 0 and the folder still goes.
  const Case cases[] = {{{0}, 3}, {{1}, 3}, {{3}, 3}, {{1, 2}, 2}, {{0, 1, 2, 3}, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE("deleted " + ::testing::PrintToString(c.deleted));
    // A fresh TestApp per case, so every case starts with an empty trash and state.
    TestApp app_of_case;
    std::vector<std::string> paths;
    std::vector<Record> records;
    for (int i = 0; i < 4; ++i) {
      const fs::path p = app_of_case.dir / "photos" / (std::to_string(i) + ".jpg");
      write_file(p, std::to_string(i));
      paths.push_back(p.string());
      records.push_back(testing::photo_record(p));
    }
    const fs::path keep = app_of_case.dir / "photos" / "keep.jpg";
    app_of_case.state.lock()->records = records;
    app_of_case.state.lock()->records.push_back(testing::photo_record(keep));
    AppHandle app = app_of_case.app();
    ASSERT_TRUE(trash_photo_batch(app, app_of_case.state, paths, fixed_clock));
    const fs::path folder = app_of_case.trash() / std::to_string(kNow);
    // stored_name with the request index and path gives the name the move used, so this removes
    // exactly the stored file a user would delete.
    for (int i : c.deleted) fs::remove(folder / stored_name(static_cast<std::size_t>(i), paths[static_cast<std::size_t>(i)]));

    auto n = undo_trash_batch(app, app_of_case.state, std::to_string(kNow));
    ASSERT_TRUE(n) << n.error();
    EXPECT_EQ(*n, c.came_back);
    EXPECT_FALSE(fs::exists(folder));
    // Back are the photos that were still stored, with their records; a photo
    // gone for good gets no record.
    std::vector<std::string> expected = {keep.string()};
    for (int i = 0; i < 4; ++i) {
      const bool was_deleted = std::find(c.deleted.begin(), c.deleted.end(), i) != c.deleted.end();
      EXPECT_EQ(fs::exists(paths[static_cast<std::size_t>(i)]), !was_deleted) << i;
      if (!was_deleted) expected.push_back(paths[static_cast<std::size_t>(i)]);
    }
    std::vector<std::string> got;
    for (const auto& r : app_of_case.state.lock()->records) got.push_back(r.photo.path);
    EXPECT_EQ(got, expected);
    EXPECT_TRUE(app_of_case.state.lock()->trashed.empty());
  }
}

TEST_F(TrashPhotos, PutBackStoppedAfterADeletedStoredFileKeepsOnlyWhatIsStored) {
  const fs::path a = photo("a.jpg", "A"), b = photo("b.jpg", "B"), c = photo("c.jpg", "C"), d = photo("d.jpg", "D");
  t.state.lock()->records = {testing::photo_record(a), testing::photo_record(b), testing::photo_record(c),
                             testing::photo_record(d)};
  ASSERT_TRUE(trash({a.string(), b.string(), c.string(), d.string()}));
  // b's stored file is gone by hand, and a file stands in c's way.
  fs::remove(batch() / "1_b.jpg");
  write_file(c, "in the way");
  AppHandle app = t.app();
  auto n = undo_trash_batch(app, t.state, std::to_string(kNow));
  ASSERT_FALSE(n);
  EXPECT_EQ(n.error(), "File exists");
  EXPECT_EQ(read_file(a), "A");
  // a came back, b was passed over and dropped from the manifest, and c stopped the put-back, so
  // only c and d are still listed.
  EXPECT_EQ(read_manifest(batch()), (std::vector<ManifestEntry>{{c.string(), "2_c.jpg", std::nullopt},
                                                                {d.string(), "3_d.jpg", std::nullopt}}));
  EXPECT_TRUE(t.state.lock()->records.empty());

  fs::remove(c);
  auto again = undo_trash_batch(app, t.state, std::to_string(kNow));
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(*again, 2u);
  EXPECT_EQ(read_file(c), "C");
  EXPECT_EQ(read_file(d), "D");
  EXPECT_FALSE(fs::exists(b));
  std::vector<std::string> got;
  for (const auto& r : t.state.lock()->records) got.push_back(r.photo.path);
  // Once the batch finishes, the records of a, c and d return; b's record is dropped with the lost
  // photo.
  EXPECT_EQ(got, (std::vector<std::string>{a.string(), c.string(), d.string()})) << "no record for the lost photo";
}

TEST_F(TrashPhotos, RelativePathsAreRefusedBeforeAnythingMoves) {
  const fs::path a = photo("a.jpg", "A");
  // An empty or relative path is refused with "<path>: Invalid argument", even behind a valid one,
  // and before the trash folder is made.
  for (const std::string rel : {"b.jpg", "photos/b.jpg", "./b.jpg", "../b.jpg", ""}) {
    auto r = trash({a.string(), rel});
    ASSERT_FALSE(r) << rel;
    EXPECT_EQ(r.error(), rel + ": Invalid argument");
    EXPECT_EQ(read_file(a), "A");
    EXPECT_FALSE(fs::exists(t.trash())) << "nothing made for a refused request";
  }
}

TEST_F(TrashPhotos, OwnFilesAndPathsHoldingANulAreRefusedBeforeAnythingMoves) {
  const fs::path a = photo("a.jpg", "A");
  const fs::path b = photo("b.jpg", "B");
  ASSERT_TRUE(trash({b.string()}));
  const fs::path local = *t.folders.local, roaming = *t.folders.roaming;
  write_file(local / "previews" / "p.jpg", "preview");
  write_file(local / "scans" / "s.json", "{}");
  fs::create_directory_symlink(batch(), t.dir / "photos" / "into-trash");
  const std::string id = std::to_string(kNow);
  const std::string manifest = read_file(batch() / "manifest.json");
  struct Case {
    std::string path;
    fs::path target;  // the file the path would reach
  };
  // Paths into the program's own files (batch contents, the trash.lock in the roaming folder,
  // local previews and scans) are refused. So are spellings of them with "//", "." and "..", one
  // through a linked folder, and paths holding a NUL byte anywhere. The last two cases keep their
  // NUL inside the std::string by giving an explicit length.
  const Case cases[] = {
      {(batch() / "manifest.json").string(), batch() / "manifest.json"},
      {(batch() / "0_b.jpg").string(), batch() / "0_b.jpg"},
      {(roaming / "trash.lock").string(), roaming / "trash.lock"},
      {(local / "previews" / "p.jpg").string(), local / "previews" / "p.jpg"},
      {(local / "scans" / "s.json").string(), local / "scans" / "s.json"},
      {roaming.string() + "//trash/./" + id + "/manifest.json", batch() / "manifest.json"},
      {(t.dir / "photos" / ".." / "roaming" / "trash" / id / "0_b.jpg").string(), batch() / "0_b.jpg"},
      {(t.dir / "photos" / "into-trash" / "manifest.json").string(), batch() / "manifest.json"},
      {a.string() + std::string("\0.png", 5), a},
      {std::string("\0", 1) + a.string(), a},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string before = read_file(c.target);
    auto r = trash({a.string(), c.path});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.path + ": Invalid argument");
    EXPECT_EQ(read_file(a), "A");
    EXPECT_EQ(read_file(c.target), before);
    // After every refusal the trash still holds only the earlier batch, and its manifest is
    // unchanged.
    const auto batches = collect_trash_batches(t.trash());
    ASSERT_EQ(batches.size(), 1u) << "no batch made";
    EXPECT_EQ(read_file(batch() / "manifest.json"), manifest);
  }
  // A folder beside the program's own, named like it, is the user's.
  const fs::path beside = t.dir / "roaming-photos" / "c.jpg";
  write_file(beside, "C");
  AppHandle app = t.app();
  // A later clock keeps this batch from clashing with the first one. "roaming-photos" shares its
  // text prefix with the roaming folder but is accepted, so the check goes by whole path
  // components.
  auto r = trash_photo_batch(app, t.state, {beside.string()}, [] { return kNow + 10; });
  ASSERT_TRUE(r) << r.error();
  EXPECT_FALSE(fs::exists(beside));
  EXPECT_EQ(undo_trash_batch(app, t.state, id), 1u);
  EXPECT_EQ(read_file(b), "B");
}

TEST_F(TrashPhotos, BatchIdChecks) {
  AppHandle app = t.app();
  // Ids that are empty, "." or "..", hold a separator, a colon or "..", or end in a dot or a space
  // are refused with "invalid batch id", while "a.b" passes as plain.
  for (const char* id : {"", ".", "..", "a/b", "a\\b", "C:x", "a..b", "x.", "x ", "/abs"}) {
    auto n = undo_trash_batch(app, t.state, id);
    ASSERT_FALSE(n) << id;
    EXPECT_EQ(n.error(), "invalid batch id") << id;
  }
  // An accepted id with no trash folder yet meets the missing manifest.
  EXPECT_EQ(undo_trash_batch(app, t.state, "1234").error(), "No such file or directory");
  EXPECT_TRUE(is_plain_batch_id("1700000000123"));
  EXPECT_TRUE(is_plain_batch_id("a.b"));
}

TEST_F(TrashPhotos, EmptyFolderAndBrokenManifestsOnPutBack) {
  AppHandle app = t.app();
  write_file(t.trash() / "5" / "manifest.json", "[]");
  // A "[]" manifest puts back nothing, yet still removes its folder. A "{}" manifest is an error,
  // and its folder stays.
  EXPECT_EQ(undo_trash_batch(app, t.state, "5"), 0u);
  EXPECT_FALSE(fs::exists(t.trash() / "5"));
  write_file(t.trash() / "6" / "manifest.json", "{}");
  auto n = undo_trash_batch(app, t.state, "6");
  ASSERT_FALSE(n);
  EXPECT_TRUE(fs::exists(t.trash() / "6" / "manifest.json"));
}

class TrashMoves : public ::testing::Test {
 protected:
  fs::path photo(const std::string& rel, const std::string& bytes) {
    const fs::path p = t.dir / "photos" / rel;
    write_file(p, bytes);
    return p;
  }
  // Like TrashPhotos::trash, but with the Mover used for each file move, move_file unless a test
  // injects another.
  std::expected<TrashResult, std::string> trash(const std::vector<std::string>& paths, const Mover& move = move_file) {
    AppHandle app = t.app();
    return trash_photo_batch(app, t.state, paths, [] { return kNow; }, move);
  }
  fs::path batch() const { return t.trash() / std::to_string(kNow); }

  static constexpr std::int64_t kNow = 1700000000123;
  TestApp t;
};

TEST_F(TrashMoves, OnlyRegularFilesMove) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    const char* error;
  };
  // Only regular files move. A folder fails with "Is a directory", a symbolic link with "Too many
  // levels of symbolic links", and a fifo with "Invalid argument". Each failure comes after a has
  // moved, so a's roll back is checked as well.
  const std::vector<Case> cases = {
      {"folder", [](const fs::path& p) { write_file(p / "inside.jpg", "kept"); }, "Is a directory"},
      {"link", [this](const fs::path& p) { fs::create_symlink(photo("elsewhere.jpg", "target"), p); },
       "Too many levels of symbolic links"},
      {"fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "Invalid argument"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The fixture is shared by all cases, so the photos and the trash are cleared before each one.
    fs::remove_all(t.dir / "photos");
    fs::remove_all(t.trash());
    const fs::path a = photo("a.jpg", "A"), b = t.dir / "photos" / "b.jpg", d = photo("d.jpg", "D");
    c.make(b);
    t.state.lock()->records = {testing::photo_record(a), testing::photo_record(b), testing::photo_record(d)};
    auto r = trash({a.string(), b.string(), d.string()});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), b.string() + ": " + c.error);
    EXPECT_EQ(read_file(a), "A");
    EXPECT_EQ(read_file(d), "D");
    EXPECT_TRUE(fs::exists(fs::symlink_status(b))) << "left where it is";
    if (fs::is_directory(fs::symlink_status(b))) {
      EXPECT_EQ(read_file(b / "inside.jpg"), "kept");
    }
    EXPECT_FALSE(fs::exists(batch()));
    EXPECT_EQ(t.state.lock()->records.size(), 3u);
  }
}

TEST_F(TrashMoves, EmptyingNeverEntersAListedPhotoThatIsAFolder) {
  const fs::path a = photo("a.jpg", "A"), b = photo("b.jpg", "B");
  ASSERT_TRUE(trash({a.string(), b.string()}));
  // The stored photo has become a folder since the move.
  fs::remove(batch() / "0_a.jpg");
  write_file(batch() / "0_a.jpg" / "inner.jpg", "not the trash's to delete");
  AppHandle app = t.app();
  // b's stored file is deleted, but the folder standing at a's stored name is not entered, so the
  // batch stays and the emptying fails.
  auto n = empty_trash_all(app, t.state);
  ASSERT_FALSE(n);
  EXPECT_EQ(n.error(), "Directory not empty");
  EXPECT_EQ(read_file(batch() / "0_a.jpg" / "inner.jpg"), "not the trash's to delete");
  EXPECT_FALSE(fs::exists(batch() / "1_b.jpg"));
}

TEST_F(TrashMoves, ARollBackThatCannotFinishLeavesTheRecordsWithTheBatch) {
  const fs::path a = photo("a.jpg", "A"), b = photo("b.jpg", "B"), c = photo("c.jpg", "C"), e = photo("e.jpg", "E");
  t.state.lock()->records = {testing::photo_record(a), testing::photo_record(b), testing::photo_record(c),
                             testing::photo_record(e)};
  // c cannot go in, and a, once in, cannot come out.
  bool back_allowed = false;
  // Fails the move of c into the batch, and fails any move back to a until back_allowed is set.
  const Mover faulty = [&](const fs::path& from, const fs::path& to) -> FileResult {
    if (from == c) return std::unexpected(std::string("Input/output error"));
    if (to == a && !back_allowed) return std::unexpected(std::string("Read-only file system"));
    return move_file(from, to);
  };
  auto r = trash({a.string(), b.string(), c.string()}, faulty);
  ASSERT_FALSE(r);
  // The reply is c's error, even though the roll back also failed for a.
  EXPECT_EQ(r.error(), c.string() + ": Input/output error") << "the reply is still the error";
  EXPECT_EQ(read_file(b), "B");
  EXPECT_EQ(read_file(c), "C");
  EXPECT_FALSE(fs::exists(a));
  // The batch lists the one photo it holds, and its record waits there.
  const auto batches = collect_trash_batches(t.trash());
  ASSERT_EQ(batches.size(), 1u);
  ASSERT_EQ(batches[0].photos.size(), 1u);
  EXPECT_EQ(batches[0].photos[0].original, a.string());
  EXPECT_EQ(read_file(batches[0].photos[0].stored_path), "A");
  {
    auto g = t.state.lock();
    // The records of b and c stay in records, while a's record waits in trashed under the batch
    // that still holds a.
    ASSERT_EQ(g->records.size(), 3u);
    for (const auto& rec : g->records) EXPECT_NE(rec.photo.path, a.string());
    ASSERT_EQ(g->trashed.at(batches[0].batch_id).size(), 1u);
    EXPECT_EQ(g->trashed.at(batches[0].batch_id)[0].photo.path, a.string());
  }
  // Its put-back brings the photo and its record home.
  back_allowed = true;
  AppHandle app = t.app();
  EXPECT_EQ(undo_trash_batch(app, t.state, batches[0].batch_id), 1u);
  EXPECT_EQ(read_file(a), "A");
  EXPECT_EQ(t.state.lock()->records.size(), 4u);
}

TEST(StoredName, FitsTheNameLimitKeepingPrefixAndExtension) {
  const std::string kana = "\xE5\x86\x99";  // one three-byte character
  struct Case {
    std::size_t i;
    std::string name;
    std::size_t limit;
    std::string stored;
  };
  // The stored name is "<i>_" plus the name, fitted within limit bytes. With i 10 and 250 x plus
  // ".jpg", "10_" and ".jpg" take 7 bytes and 248 x remain, for 255. At limit 12, "1_" and ".jpeg"
  // take 7 bytes, leaving 5 for "ab" and one three-byte character. At 11 only 4 remain, so no
  // character fits whole and just "ab" is kept. With a 41-byte extension and limit 20, 13 e
  // remain.
  for (const Case& c : std::vector<Case>{
           {0, "a.jpg", 255, "0_a.jpg"},
           {7, std::string(253, 'x'), 255, "7_" + std::string(253, 'x')},
           {10, std::string(250, 'x') + ".jpg", 255, "10_" + std::string(248, 'x') + ".jpg"},
           {1, "ab" + kana + kana + ".jpeg", 12, "1_ab" + kana + ".jpeg"},
           {1, "ab" + kana + kana + ".jpeg", 11, "1_ab.jpeg"},
           {2, "name." + std::string(40, 'e'), 20, "2_name." + std::string(13, 'e')},
           {3, "", 255, "3_"},
       }) {
    // The name is passed inside a path, and only its file name shapes the result.
    const std::string got = stored_name(c.i, "/photos/" + c.name, c.limit);
    EXPECT_EQ(got, c.stored) << c.name.size() << " bytes in " << c.limit;
    EXPECT_LE(got.size(), c.limit);
  }
}

TEST_F(TrashMoves, LongNamesAreShortenedInTheBatchAndPutBackWhole) {
  std::string japanese;
  for (int k = 0; k < 83; ++k) japanese += "\xE5\x86\x99";  // 写, three bytes
  std::vector<std::string> names;
  for (int k = 0; k < 12; ++k) names.push_back("IMG_" + std::to_string(k) + ".jpg");
  // "0_" makes this 257 bytes, and "11_" makes names[11] 256, so both must be shortened; names[11]
  // must be cut on a boundary of its three-byte characters.
  names[0] = std::string(251, 'L') + ".jpg";  // 255 bytes
  names[11] = japanese + ".jpg";               // 253 bytes
  std::vector<std::string> paths;
  for (std::size_t k = 0; k < names.size(); ++k) paths.push_back(photo(names[k], "photo " + std::to_string(k)).string());

  auto r = trash(paths);
  ASSERT_TRUE(r) << r.error();
  const auto batches = collect_trash_batches(t.trash());
  ASSERT_EQ(batches.size(), 1u);
  ASSERT_EQ(batches[0].photos.size(), 12u);
  for (std::size_t k = 0; k < names.size(); ++k) {
    const auto& p = batches[0].photos[k];
    EXPECT_EQ(p.original, paths[k]);
    // The listed name comes from the original path, so it stays whole even where the stored name
    // was shortened.
    EXPECT_EQ(p.name, names[k]);
    EXPECT_EQ(read_file(p.stored_path), "photo " + std::to_string(k));
    const std::string stored = fs::path(p.stored_path).filename().string();
    EXPECT_LE(stored.size(), 255u);
    EXPECT_TRUE(stored.starts_with(std::to_string(k) + "_")) << stored;
    EXPECT_TRUE(stored.ends_with(".jpg")) << stored;
  }
  AppHandle app = t.app();
  EXPECT_EQ(undo_trash_batch(app, t.state, r->batch_id), 12u);
  for (std::size_t k = 0; k < names.size(); ++k) EXPECT_EQ(read_file(paths[k]), "photo " + std::to_string(k));
  EXPECT_FALSE(fs::exists(batch()));
}

TEST_F(TrashMoves, TheTrashFolderHoldsOnlyBatches) {
  AppHandle app = t.app();
  // A look at a trash that does not exist makes nothing.
  auto listed = list_trash_batches(t.folders);
  ASSERT_TRUE(listed);
  EXPECT_TRUE(listed->empty());
  // Listing and emptying when nothing exists yet must not create even the roaming folder.
  EXPECT_EQ(empty_trash_all(app, t.state), 0u);
  EXPECT_FALSE(fs::exists(*t.folders.roaming));

  const fs::path a = photo("a.jpg", "A");
  ASSERT_TRUE(trash({a.string()}));
  EXPECT_TRUE(fs::is_regular_file(*t.folders.roaming / "trash.lock")) << "the lock lies beside the trash";
  std::vector<fs::path> inside;
  for (const auto& e : fs::directory_iterator(t.trash())) inside.push_back(e.path());
  // After a move, the trash holds nothing but the one batch folder.
  EXPECT_EQ(inside, std::vector<fs::path>{batch()});

  // An earlier build's lock file inside the trash goes with the emptying.
  write_file(t.trash() / ".lock", "");
  // The stray ".lock" file goes with the emptying, and the count is 1 for the batch's single
  // photo.
  EXPECT_EQ(empty_trash_all(app, t.state), 1u);
  EXPECT_TRUE(fs::is_empty(t.trash()));
}

}  // namespace
}  // namespace tavrek

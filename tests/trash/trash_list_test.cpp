/*
 * Tests for listing, emptying and putting back trash batches. Each batch is a folder under the
 * trash, named by a batch id that reads as a signed decimal time, and holds a manifest.json that
 * pairs each original path with a stored name. Each test builds a TestApp and fills the trash
 * either by hand or through trash_photo_batch. It then calls collect_trash_batches or
 * list_trash_batches, empty_trash_all or undo_trash_batch, and checks the returned value, what is
 * left on disk, and the trashed map in the shared state. Emptying goes newest batch first and
 * stops at the first folder it cannot remove.
 */
#include "trash/trash_list.h"

#include <gtest/gtest.h>

#include <functional>

#include "commands/test_app.h"
#include "trash/trash_photos.h"
#include "trash/trash_restore.h"

namespace tavrek {
namespace {

namespace fs = std::filesystem;
using testing::TestApp;
using testing::write_file;

// Builds the text of a one-entry manifest with no preview, so a test can lay out a batch folder
// without making a real move.
std::string manifest_of(const std::string& original, const std::string& stored) {
  return serialize_manifest({{original, stored, std::nullopt}});
}

TEST(TrashList, NoTrashFolderYet) {
  TestApp t;
  AppHandle app = t.app();
  // With no trash folder at all, the listing is an empty array, emptying counts zero, and a
  // put-back fails on the manifest it cannot open.
  EXPECT_EQ(trash_batches_to_json(*list_trash_batches(t.folders)), "[]");
  EXPECT_EQ(empty_trash_all(app, t.state), 0u);
  EXPECT_EQ(undo_trash_batch(app, t.state, "1000").error(), "No such file or directory");
  EXPECT_FALSE(fs::exists(t.trash())) << "only a move makes the trash folder";
  // Without a roaming folder no trash path can be built, so the listing fails with "unknown path"
  // instead of returning an empty list.
  t.folders.roaming.reset();
  EXPECT_EQ(list_trash_batches(t.folders).error(), "unknown path");
}

TEST(TrashList, AFileWhereTheTrashFolderShouldBe) {
  TestApp t;
  AppHandle app = t.app();
  write_file(t.trash(), "not a folder");
  EXPECT_EQ(trash_batches_to_json(*list_trash_batches(t.folders)), "[]");
  // The state claims a batch that no folder backs; emptying still clears the trashed map, and it
  // leaves the stray file in the trash folder's place untouched.
  t.state.lock()->trashed["1"] = {};
  EXPECT_EQ(empty_trash_all(app, t.state), 0u);
  EXPECT_TRUE(t.state.lock()->trashed.empty());
  EXPECT_EQ(testing::read_file(t.trash()), "not a folder");
}

TEST(TrashList, OrderWhenAndSkippedEntries) {
  TestApp t;
  const fs::path tr = t.trash();
  write_file(tr / "1000" / "manifest.json", manifest_of("/p/a.jpg", "0_a.jpg"));
  write_file(tr / "1000" / "0_a.jpg", "12345");
  write_file(tr / "2000" / "manifest.json", manifest_of("/p/b.jpg", "0_b.jpg"));  // stored file missing
  write_file(tr / "+5" / "manifest.json", "[]");
  write_file(tr / "letters" / "manifest.json", "[]");
  write_file(tr / "-" / "manifest.json", "[]");
  write_file(tr / "nomanifest" / "photo.jpg", "x");
  write_file(tr / "broken" / "manifest.json", "[{\"original\":1}]");
  write_file(tr / "loose-file", "x");

  // Of the eight entries, five are kept: every folder that has a readable manifest, even one named
  // "letters" or "-". The folder without a manifest, the one whose manifest does not parse and the
  // loose file are all skipped. Batch 2000 is kept even though its stored file is missing.
  const auto batches = collect_trash_batches(tr);
  std::vector<std::string> ids;
  for (const auto& b : batches) ids.push_back(b.batch_id);
  ASSERT_EQ(ids.size(), 5u);
  // The newest batch comes first: 2000, then 1000, then "+5" (when 5). The "letters" and "-"
  // folders both read as when 0, and their order between them is not checked.
  EXPECT_EQ((std::vector<std::string>(ids.begin(), ids.begin() + 3)), (std::vector<std::string>{"2000", "1000", "+5"}));
  EXPECT_EQ(batches[2].when, 5);
  EXPECT_EQ(batches[3].when, 0);
  EXPECT_EQ(batches[4].when, 0);

  // A photo's preview falls back to its stored path when the manifest has none, and its name is
  // the file name of the original. Its size is taken from the stored file, 0 when that file is
  // missing, and "bytes" sums the sizes of the batch (0 for 2000, 5 for 1000).
  EXPECT_EQ(trash_batches_to_json({batches[0], batches[1]}),
            "[{\"batch_id\":\"2000\",\"when\":2000,\"photos\":[{\"stored_path\":\"" + (tr / "2000/0_b.jpg").string() +
                "\",\"preview\":\"" + (tr / "2000/0_b.jpg").string() +
                "\",\"original\":\"/p/b.jpg\",\"name\":\"b.jpg\",\"size\":0}],\"bytes\":0},"
                "{\"batch_id\":\"1000\",\"when\":1000,\"photos\":[{\"stored_path\":\"" + (tr / "1000/0_a.jpg").string() +
                "\",\"preview\":\"" + (tr / "1000/0_a.jpg").string() +
                "\",\"original\":\"/p/a.jpg\",\"name\":\"a.jpg\",\"size\":5}],\"bytes\":5}]");
}

TEST(TrashList, BatchWhenReadsSignedDecimals) {
  const std::pair<const char*, std::int64_t> cases[] = {
      {"1700000000123", 1700000000123}, {"+5", 5}, {"-7", -7}, {"-", 0}, {"+", 0}, {"", 0}, {"12a", 0},
      {"9223372036854775807", INT64_MAX}, {"9223372036854775808", 0}, {"-9223372036854775808", INT64_MIN},
  };
  // The id must be an optional sign followed only by digits. Anything else gives 0, and so does a
  // value outside int64: "9223372036854775808" is one past INT64_MAX and reads as 0, while
  // "-9223372036854775808" is exactly INT64_MIN.
  for (auto [id, when] : cases) EXPECT_EQ(batch_when(id), when) << id;
}

TEST(TrashList, EmptyingCountsPhotosAndKeepsWhatIsNotABatch) {
  TestApp t;
  AppHandle app = t.app();
  std::vector<std::string> first, second;
  for (int i = 0; i < 5; ++i) {
    const fs::path p = t.dir / "photos" / (std::to_string(i) + ".jpg");
    write_file(p, "x");
    (i < 3 ? first : second).push_back(p.string());
  }
  std::int64_t now = 1000;
  // The two moves, at clock 1000 and then 2000, make batches of three and two photos, so the count
  // of 5 covers both.
  ASSERT_TRUE(trash_photo_batch(app, t.state, first, [&] { return now; }));
  now = 2000;
  ASSERT_TRUE(trash_photo_batch(app, t.state, second, [&] { return now; }));
  write_file(t.trash() / "nomanifest" / "keep.jpg", "x");
  // What a copy or a manifest write cut short by a crash leaves is ours to remove.
  write_file(t.trash() / "1000" / ".tavrek-move-0123456789abcdef", "half a copy");
  write_file(t.trash() / "2000" / ".manifest.json.tmp-0123456789abcdef", "[");

  auto n = empty_trash_all(app, t.state);
  ASSERT_TRUE(n) << n.error();
  EXPECT_EQ(*n, 5u);
  EXPECT_FALSE(fs::exists(t.trash() / "1000"));
  EXPECT_FALSE(fs::exists(t.trash() / "2000"));
  EXPECT_TRUE(fs::exists(t.trash() / "nomanifest" / "keep.jpg"));
  EXPECT_TRUE(t.state.lock()->trashed.empty());
}

// A move cut short at its start leaves a batch folder without a manifest: the
// empty removes it when it holds nothing but what our copies and writes leave.
TEST(TrashList, EmptyingRemovesBatchFoldersThatAMoveCutShortAtItsStartLeft) {
  // The form of a temporary manifest name: ".manifest.json.tmp-" followed by 16 lower-case hex
  // digits.
  const std::string temp_manifest = ".manifest.json.tmp-0123456789abcdef";
  struct Case {
    const char* what;
    const char* name;
    std::vector<std::string> files;  // inside the folder
    bool removed;
  };
  // A batch folder without a manifest goes only when every entry in it is a temporary manifest or
  // a move copy of the exact forms. A photo, a stored-looking name, a shorter hex suffix, another
  // file's temporary name, a user's look-alike or a subfolder keeps the folder and all its files,
  // and so does a folder named by letters.
  const Case cases[] = {
      {"a temporary manifest alone", "1000", {temp_manifest}, true},
      {"nothing", "1001", {}, true},
      {"a temporary manifest and copies", "1002",
       {temp_manifest, ".manifest.json.tmp-fedcba9876543210", ".tavrek-move-12-34-0123456789abcdef",
        ".tavrek-move-0123456789abcdef"},
       true},
      {"a temporary manifest and a photo", "1003", {temp_manifest, "keep.jpg"}, false},
      {"a temporary manifest and a stored name", "1004", {temp_manifest, "0_a.jpg"}, false},
      {"a shorter name", "1005", {".manifest.json.tmp-0123"}, false},
      {"a name of another file's write", "1006", {".other.json.tmp-0123456789abcdef"}, false},
      {"a user's look-alike", "1007", {".tavrek-move-2024-06-beach.jpg"}, false},
      {"a folder inside", "1008", {"sub/" + temp_manifest}, false},
      {"no batch id", "letters", {temp_manifest}, false},
  };
  TestApp t;
  AppHandle app = t.app();
  const fs::path p = t.dir / "photos" / "a.jpg";
  write_file(p, "x");
  // One real batch, at 2000, so the count shows that folders without a manifest add no photos.
  ASSERT_TRUE(trash_photo_batch(app, t.state, {p.string()}, [] { return std::int64_t{2000}; }));
  for (const auto& c : cases) {
    fs::create_directories(t.trash() / c.name);
    for (const auto& f : c.files) write_file(t.trash() / c.name / f, "x");
  }
  // A link in a batch folder's place is not followed.
  write_file(t.dir / "elsewhere" / temp_manifest, "x");
  // A link to a folder that would qualify for clearing if it were real; the checks below show it
  // is neither followed nor removed.
  fs::create_directory_symlink(t.dir / "elsewhere", t.trash() / "1009");

  auto n = empty_trash_all(app, t.state);
  ASSERT_TRUE(n) << n.error();
  EXPECT_EQ(*n, 1u) << "only the listed batch's photo counts";
  EXPECT_FALSE(fs::exists(t.trash() / "2000"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(fs::exists(t.trash() / c.name), !c.removed);
    if (!c.removed) {
      for (const auto& f : c.files) EXPECT_TRUE(fs::exists(t.trash() / c.name / f)) << f;
    }
  }
  EXPECT_TRUE(fs::is_symlink(t.trash() / "1009"));
  EXPECT_TRUE(fs::exists(t.dir / "elsewhere" / temp_manifest));
}

TEST(TrashList, EmptyingLeavesAndReportsWhatNoManifestLists) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& batch, const fs::path& outside)> make;
    std::vector<fs::path> survivors;  // relative to the batch
  };
  const Case cases[] = {
      {"a file", [](const fs::path& b, const fs::path&) { write_file(b / "keep.jpg", "mine"); }, {"keep.jpg"}},
      {"a folder", [](const fs::path& b, const fs::path&) { write_file(b / "sub" / "x.jpg", "mine"); }, {"sub/x.jpg"}},
      {"a link out of the batch",
       [](const fs::path& b, const fs::path& outside) { fs::create_directory_symlink(outside, b / "link"); },
       {"link"}},
      {"a name like a stored one", [](const fs::path& b, const fs::path&) { write_file(b / "9_c.jpg", "mine"); },
       {"9_c.jpg"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestApp t;
    AppHandle app = t.app();
    write_file(t.dir / "outside" / "precious.jpg", "keep me");
    std::int64_t now = 0;
    // Makes the photos "<id>_<i>.jpg" and trashes them with the clock at id, so the batch folder
    // is named id and its stored names are "<i>_<id>_<i>.jpg".
    auto batch_of = [&](std::int64_t id, int photos) {
      std::vector<std::string> paths;
      for (int i = 0; i < photos; ++i) {
        const fs::path p = t.dir / "photos" / (std::to_string(id) + "_" + std::to_string(i) + ".jpg");
        write_file(p, "x");
        paths.push_back(p.string());
      }
      now = id;
      ASSERT_TRUE(trash_photo_batch(app, t.state, paths, [&] { return now; }));
    };
    batch_of(500, 1);
    batch_of(1000, 2);
    batch_of(2000, 1);
    const fs::path batch = t.trash() / "1000";
    c.make(batch, t.dir / "outside");

    auto n = empty_trash_all(app, t.state);
    // Batch 2000 is removed first. Batch 1000 then loses its listed photos and its manifest, but
    // the extra entry keeps its folder, and that failure ends the emptying before batch 500 is
    // reached.
    ASSERT_FALSE(n) << "a batch that was not removed is not a success";
    EXPECT_EQ(n.error(), "Directory not empty");
    EXPECT_FALSE(fs::exists(t.trash() / "2000")) << "removed before the stop";
    EXPECT_FALSE(fs::exists(batch / "0_1000_0.jpg"));
    EXPECT_FALSE(fs::exists(batch / "1_1000_1.jpg"));
    EXPECT_FALSE(fs::exists(batch / "manifest.json"));
    // symlink_status checks the entry itself, so a surviving link counts as present and its target
    // is not consulted.
    for (const auto& s : c.survivors) EXPECT_TRUE(fs::exists(fs::symlink_status(batch / s))) << s;
    EXPECT_EQ(testing::read_file(t.dir / "outside" / "precious.jpg"), "keep me");
    EXPECT_TRUE(fs::exists(t.trash() / "500" / "0_500_0.jpg")) << "older batches wait for the next empty";
    // The failed emptying leaves the trashed map as it was, still with all three batches,
    // including the one that was removed.
    EXPECT_EQ(t.state.lock()->trashed.size(), 3u);

    // The next empty removes the older batch and leaves the rest alone.
    EXPECT_EQ(empty_trash_all(app, t.state), 1u);
    for (const auto& s : c.survivors) EXPECT_TRUE(fs::exists(fs::symlink_status(batch / s))) << s;
  }
}

TEST(TrashList, EmptyingGoesByTheFolderNamesOnDisk) {
  TestApp t;
  AppHandle app = t.app();
  const fs::path tr = t.trash();
  // Two folders whose names read as the same text: the first is not valid UTF-8
  // and reads with a replacement character, which the second really holds.
  const std::string raw = "\xff" "1", repaired = "\xef\xbf\xbd" "1";
  for (const std::string& name : {raw, repaired}) {
    write_file(tr / name / "manifest.json", manifest_of("/p/" + name + ".jpg", "0_a.jpg"));
    write_file(tr / name / "0_a.jpg", name);
  }
  // Both folders list with the same batch_id text, yet the emptying below removes both, so removal
  // follows the names read from the disk and not the batch_id strings.
  const auto listed = collect_trash_batches(tr);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].batch_id, repaired);
  EXPECT_EQ(listed[1].batch_id, repaired);

  auto n = empty_trash_all(app, t.state);
  ASSERT_TRUE(n) << n.error();
  EXPECT_EQ(*n, 2u);
  EXPECT_FALSE(fs::exists(tr / raw));
  EXPECT_FALSE(fs::exists(tr / repaired));
}

TEST(TrashList, EmptyingALinkedBatchRemovesTheLinkOnly) {
  TestApp t;
  AppHandle app = t.app();
  write_file(t.dir / "elsewhere" / "manifest.json", manifest_of("/p/a.jpg", "a.jpg"));
  write_file(t.dir / "elsewhere" / "a.jpg", "keep");
  fs::create_directories(t.trash());
  fs::create_directory_symlink(t.dir / "elsewhere", t.trash() / "3000");
  // A link standing where a batch would be, with a manifest behind it: only the link goes, the
  // files behind it stay, and no photo is counted.
  EXPECT_EQ(empty_trash_all(app, t.state), 0u) << "no photo was deleted";
  EXPECT_FALSE(fs::exists(fs::symlink_status(t.trash() / "3000")));
  EXPECT_EQ(testing::read_file(t.dir / "elsewhere" / "a.jpg"), "keep");
}

TEST(TrashList, PutBackRefusesManifestsThatLeadOutsideTheBatchOrNowhere) {
  TestApp t;
  AppHandle app = t.app();
  const fs::path tr = t.trash();
  const fs::path root = t.dir.path();
  const fs::path outside = root / "outside.jpg";
  write_file(outside, "not in the trash");
  // A relative original would be resolved against the working folder: run from
  // the test's own folder, so a wrong move shows there.
  const fs::path was = fs::current_path();
  fs::current_path(root);
  // Each pair is an original and a stored name. A stored name that is not one plain name inside
  // the batch is refused, and so is an original that is not absolute. Every refusal gives "Invalid
  // argument" and moves nothing.
  const std::pair<std::string, std::string> cases[] = {
      // stored names that leave the batch
      {(root / "back.jpg").string(), "../../../outside.jpg"},
      {(root / "back.jpg").string(), ".."},
      {(root / "back.jpg").string(), "sub/x.jpg"},
      {(root / "back.jpg").string(), ""},
      // originals that name no place of their own
      {"back.jpg", "0_back.jpg"},
      {"sub/back.jpg", "0_back.jpg"},
      {"./back.jpg", "0_back.jpg"},
      {"../back.jpg", "0_back.jpg"},
      {"", "0_back.jpg"},
  };
  for (const auto& [original, stored] : cases) {
    SCOPED_TRACE(original + " <- " + stored);
    write_file(tr / "1000" / "manifest.json", manifest_of(original, stored));
    // The stored file is rewritten on every pass so that each case starts from the same batch.
    write_file(tr / "1000" / "0_back.jpg", "stored");
    const auto r = undo_trash_batch(app, t.state, "1000");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), "Invalid argument");
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_FALSE(fs::exists(root / "back.jpg"));
    EXPECT_FALSE(fs::exists(root / "sub" / "back.jpg"));
    EXPECT_FALSE(fs::exists(root.parent_path() / "back.jpg"));
    EXPECT_EQ(testing::read_file(tr / "1000" / "0_back.jpg"), "stored");
    EXPECT_TRUE(fs::exists(tr / "1000" / "manifest.json"));
  }
  fs::current_path(was);
}

}  // namespace
}  // namespace tavrek

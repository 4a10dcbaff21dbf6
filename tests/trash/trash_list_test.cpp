#include "trash/trash_list.h"

#include <gtest/gtest.h>

#include "commands/test_app.h"
#include "trash/trash_photos.h"
#include "trash/trash_restore.h"

namespace tavrek {
namespace {

namespace fs = std::filesystem;
using testing::TestApp;
using testing::write_file;

std::string manifest_of(const std::string& original, const std::string& stored) {
  return serialize_manifest({{original, stored, std::nullopt}});
}

TEST(TrashList, NoTrashFolderYet) {
  TestApp t;
  AppHandle app = t.app();
  EXPECT_EQ(trash_batches_to_json(*list_trash_batches(t.folders)), "[]");
  EXPECT_EQ(empty_trash_all(app, t.state), 0u);
  t.folders.roaming.reset();
  EXPECT_EQ(list_trash_batches(t.folders).error(), "unknown path");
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

  const auto batches = collect_trash_batches(tr);
  std::vector<std::string> ids;
  for (const auto& b : batches) ids.push_back(b.batch_id);
  ASSERT_EQ(ids.size(), 5u);
  EXPECT_EQ((std::vector<std::string>(ids.begin(), ids.begin() + 3)), (std::vector<std::string>{"2000", "1000", "+5"}));
  EXPECT_EQ(batches[2].when, 5);
  EXPECT_EQ(batches[3].when, 0);
  EXPECT_EQ(batches[4].when, 0);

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
  ASSERT_TRUE(trash_photo_batch(app, t.state, first, [&] { return now; }));
  now = 2000;
  ASSERT_TRUE(trash_photo_batch(app, t.state, second, [&] { return now; }));
  write_file(t.trash() / "nomanifest" / "keep.jpg", "x");
  // A link inside a batch that points out of it: the link goes, its target stays.
  write_file(t.dir / "outside" / "precious.jpg", "keep me");
  fs::create_directory_symlink(t.dir / "outside", t.trash() / "1000" / "link");

  auto n = empty_trash_all(app, t.state);
  ASSERT_TRUE(n) << n.error();
  EXPECT_EQ(*n, 5u);
  EXPECT_FALSE(fs::exists(t.trash() / "1000"));
  EXPECT_FALSE(fs::exists(t.trash() / "2000"));
  EXPECT_TRUE(fs::exists(t.trash() / "nomanifest" / "keep.jpg"));
  EXPECT_EQ(testing::read_file(t.dir / "outside" / "precious.jpg"), "keep me");
  EXPECT_TRUE(t.state.lock()->trashed.empty());
}

TEST(TrashList, EmptyingALinkedBatchRemovesTheLinkOnly) {
  TestApp t;
  AppHandle app = t.app();
  write_file(t.dir / "elsewhere" / "manifest.json", manifest_of("/p/a.jpg", "a.jpg"));
  write_file(t.dir / "elsewhere" / "a.jpg", "keep");
  fs::create_directories(t.trash());
  fs::create_directory_symlink(t.dir / "elsewhere", t.trash() / "3000");
  EXPECT_EQ(empty_trash_all(app, t.state), 1u);
  EXPECT_FALSE(fs::exists(fs::symlink_status(t.trash() / "3000")));
  EXPECT_EQ(testing::read_file(t.dir / "elsewhere" / "a.jpg"), "keep");
}

TEST(TrashList, PutBackRefusesStoredNamesThatLeaveTheBatch) {
  TestApp t;
  AppHandle app = t.app();
  const fs::path tr = t.trash();
  const fs::path root = t.dir.path();
  const fs::path outside = root / "outside.jpg";
  write_file(outside, "not in the trash");
  for (const std::string stored : {"../../../outside.jpg", "..", "sub/x.jpg", ""}) {
    write_file(tr / "1000" / "manifest.json", manifest_of((root / "back.jpg").string(), stored));
    const auto r = undo_trash_batch(app, t.state, "1000");
    ASSERT_FALSE(r.has_value()) << stored;
    EXPECT_EQ(r.error(), "Invalid argument") << stored;
    EXPECT_TRUE(fs::exists(outside)) << stored;
    EXPECT_FALSE(fs::exists(root / "back.jpg")) << stored;
    EXPECT_TRUE(fs::exists(tr / "1000" / "manifest.json")) << stored;
  }
}

}  // namespace
}  // namespace tavrek

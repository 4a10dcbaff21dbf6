// Moves to and from an exFAT stick through its FUSE driver, which has neither
// the no-replace rename nor hard links, and holds no mode or owner: photos on
// the stick trashed at home and put back, and a trash folder on the stick.
#include <gtest/gtest.h>

#include "commands/test_app.h"
#include "faults/fault_support.h"
#include "support/exfat_stick.h"
#include "trash/trash_list.h"
#include "trash/trash_photos.h"
#include "trash/trash_restore.h"

namespace tavrek {
namespace {

namespace fs = std::filesystem;
using testing::PhotoSet;
using testing::TestApp;

std::vector<std::string> texts(const PhotoSet& set) {
  std::vector<std::string> out;
  for (const auto& p : set.paths) out.push_back(p.string());
  return out;
}

// Every entry under `root` that is not one of the set's photos.
std::string strangers(const fs::path& root, const PhotoSet& set) {
  std::string out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    if (it->is_directory()) continue;
    if (std::find(set.paths.begin(), set.paths.end(), it->path()) == set.paths.end()) out += it->path().string() + "; ";
  }
  return out;
}

// One round trip of `set` through the trash of `t`, then a put-back that meets a
// file standing at a photo's path, which must stay as it is.
void round_trip(TestApp& t, const PhotoSet& set, const fs::path& photos_root) {
  AppHandle app = t.app();
  auto moved = trash_photo_batch(app, t.state, texts(set));
  ASSERT_TRUE(moved) << moved.error();
  for (const auto& p : set.paths) EXPECT_FALSE(fs::exists(p)) << p;
  EXPECT_EQ(set.census(photos_root, t.trash()), "");
  auto back = undo_trash_batch(app, t.state, moved->batch_id);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, set.paths.size());
  EXPECT_EQ(set.all_home(), "");
  EXPECT_EQ(strangers(photos_root, set), "") << "only the photos are left in their folders";
  EXPECT_TRUE(collect_trash_batches(t.trash()).empty());

  moved = trash_photo_batch(app, t.state, texts(set));
  ASSERT_TRUE(moved) << moved.error();
  testing::write_file(set.paths[2], "in the way");
  back = undo_trash_batch(app, t.state, moved->batch_id);
  ASSERT_FALSE(back);
  EXPECT_EQ(back.error(), "File exists");
  EXPECT_EQ(testing::read_file(set.paths[2]), "in the way") << "an existing file is never replaced";
  fs::remove(set.paths[2]);
  back = undo_trash_batch(app, t.state, moved->batch_id);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(set.all_home(), "");
  EXPECT_EQ(strangers(photos_root, set), "");
  EXPECT_TRUE(collect_trash_batches(t.trash()).empty());
}

TEST(ExfatStick, PhotosOnTheStickGoToTheHomeTrashAndComeBackByteExact) {
  testing::ExfatStick stick;
  if (!stick.mounted()) GTEST_SKIP() << "no exFAT stick: " << stick.why_not();
  TestApp t;
  const PhotoSet set = PhotoSet::make(stick.path() / "DCIM", 6, 2);
  round_trip(t, set, stick.path() / "DCIM");
}

TEST(ExfatStick, ATrashFolderOnTheStickTakesPhotosFromHomeAndFromTheStick) {
  testing::ExfatStick stick;
  if (!stick.mounted()) GTEST_SKIP() << "no exFAT stick: " << stick.why_not();
  TestApp t;
  t.folders.roaming = stick.path() / "data";
  {
    SCOPED_TRACE("photos at home");
    const PhotoSet home = PhotoSet::make(t.dir / "photos", 5, 2);
    round_trip(t, home, t.dir / "photos");
  }
  {
    SCOPED_TRACE("photos on the stick");
    const PhotoSet on_stick = PhotoSet::make(stick.path() / "DCIM", 5, 2);
    round_trip(t, on_stick, stick.path() / "DCIM");
    // And emptied there.
    AppHandle app = t.app();
    ASSERT_TRUE(trash_photo_batch(app, t.state, texts(on_stick)));
    auto emptied = empty_trash_all(app, t.state);
    ASSERT_TRUE(emptied) << emptied.error();
    EXPECT_EQ(*emptied, 5u);
    EXPECT_TRUE(fs::is_empty(t.trash()));
  }
}

}  // namespace
}  // namespace tavrek

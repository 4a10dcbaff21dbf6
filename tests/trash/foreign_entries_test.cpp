// What may stand in the trash that the program did not put there: a FIFO,
// folder or link in a manifest's place, a link in a batch folder's place.
// None of it is followed, read as a manifest, or waited on.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "commands/test_app.h"
#include "trash/trash_list.h"
#include "trash/trash_photos.h"
#include "trash/trash_restore.h"

namespace tavrek {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TestApp;
using testing::write_file;

// A regression that waits for good ends the test by the alarm instead of
// holding the whole run.
class HangGuard {
 public:
  explicit HangGuard(unsigned seconds) { ::alarm(seconds); }
  ~HangGuard() { ::alarm(0); }
};

// One photo trashed into batch `id`; its path.
fs::path trash_one(TestApp& t, const std::string& name, std::int64_t id) {
  const fs::path p = t.dir / "photos" / name;
  write_file(p, name);
  AppHandle app = t.app();
  auto r = trash_photo_batch(app, t.state, {p.string()}, [id] { return id; });
  EXPECT_TRUE(r) << r.error();
  return p;
}

TEST(ForeignEntries, AManifestThatIsNoFileOfItsOwnIsUnreadable) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& manifest, const fs::path& elsewhere)> make;
    const char* error;
  };
  const Case cases[] = {
      {"a FIFO", [](const fs::path& m, const fs::path&) { ASSERT_EQ(::mkfifo(m.c_str(), 0600), 0); }, "Invalid argument"},
      {"a folder", [](const fs::path& m, const fs::path&) { fs::create_directory(m); }, "Is a directory"},
      {"a link to a manifest", [](const fs::path& m, const fs::path& e) { fs::create_symlink(e / "manifest.json", m); },
       "Too many levels of symbolic links"},
      {"a link to a FIFO",
       [](const fs::path& m, const fs::path& e) {
         ASSERT_EQ(::mkfifo((e / "fifo").c_str(), 0600), 0);
         fs::create_symlink(e / "fifo", m);
       },
       "Too many levels of symbolic links"},
      {"a link to an endless device", [](const fs::path& m, const fs::path&) { fs::create_symlink("/dev/zero", m); },
       "Too many levels of symbolic links"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HangGuard guard(20);
    TestApp t;
    AppHandle app = t.app();
    const fs::path kept = trash_one(t, "kept.jpg", 1000);
    const fs::path odd = trash_one(t, "odd.jpg", 2000);
    const fs::path odd_batch = t.trash() / "2000";
    const std::string manifest = read_file(odd_batch / "manifest.json");
    write_file(t.dir / "elsewhere" / "manifest.json", manifest);
    fs::remove(odd_batch / "manifest.json");
    c.make(odd_batch / "manifest.json", t.dir / "elsewhere");

    auto back = undo_trash_batch(app, t.state, "2000");
    ASSERT_FALSE(back);
    EXPECT_EQ(back.error(), c.error);
    EXPECT_FALSE(fs::exists(odd));
    EXPECT_EQ(read_file(odd_batch / "0_odd.jpg"), "odd.jpg");

    auto listed = list_trash_batches(t.folders);
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ((*listed)[0].batch_id, "1000");

    auto n = empty_trash_all(app, t.state);
    ASSERT_TRUE(n) << n.error();
    EXPECT_EQ(*n, 1u);
    EXPECT_FALSE(fs::exists(t.trash() / "1000"));
    EXPECT_EQ(read_file(odd_batch / "0_odd.jpg"), "odd.jpg") << "an unlisted folder is left alone";
    EXPECT_EQ(read_file(t.dir / "elsewhere" / "manifest.json"), manifest);
    EXPECT_FALSE(fs::exists(kept));
  }
}

TEST(ForeignEntries, ALinkInABatchFolderPlaceIsNotFollowed) {
  HangGuard guard(20);
  TestApp t;
  AppHandle app = t.app();
  // A batch of ours, and a link named like a batch that leads to a folder
  // outside the trash shaped like one.
  trash_one(t, "ours.jpg", 1000);
  const fs::path outside = t.dir / "outside";
  const fs::path original = t.dir / "photos" / "theirs.jpg";
  write_file(outside / "0_theirs.jpg", "not the trash's");
  write_file(outside / "manifest.json", serialize_manifest({{original.string(), "0_theirs.jpg", std::nullopt}}));
  fs::create_directory_symlink(outside, t.trash() / "3000");

  auto back = undo_trash_batch(app, t.state, "3000");
  ASSERT_FALSE(back);
  EXPECT_EQ(back.error(), "Too many levels of symbolic links");
  EXPECT_FALSE(fs::exists(original)) << "nothing outside the trash is moved";
  EXPECT_EQ(read_file(outside / "0_theirs.jpg"), "not the trash's");

  // The empty removes the link and our batch, and counts only the photo it deleted.
  auto n = empty_trash_all(app, t.state);
  ASSERT_TRUE(n) << n.error();
  EXPECT_EQ(*n, 1u);
  EXPECT_FALSE(fs::exists(fs::symlink_status(t.trash() / "3000")));
  EXPECT_FALSE(fs::exists(t.trash() / "1000"));
  EXPECT_EQ(read_file(outside / "0_theirs.jpg"), "not the trash's");
  EXPECT_TRUE(fs::exists(outside / "manifest.json"));
}

}  // namespace
}  // namespace tavrek

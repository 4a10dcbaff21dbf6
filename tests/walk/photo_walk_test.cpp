#include "walk/photo_walk.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <dirent.h>

#include "support/temp_dir.h"
#include "support/unprivileged.h"
#include "walk/photo_files.h"

namespace tavrek {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

std::vector<std::string> walk(const fs::path& root) {
  std::vector<std::string> out;
  PhotoWalk w(root);
  while (auto p = w.next()) out.push_back(*p);
  return out;
}

// The same walk by the standard library's recursive iterator, as the oracle for
// the order: depth first, listing order, links not followed, bundles pruned.
std::vector<std::string> reference_walk(const fs::path& root) {
  std::vector<std::string> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    if (it->is_symlink()) continue;
    if (it->is_directory()) {
      if (is_library_bundle(it->path())) it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file() && is_photo_file(it->path())) out.push_back(it->path().native());
  }
  return out;
}

std::size_t open_fds() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

TEST(PhotoWalk, YieldsPhotoFilesInListingOrderDepthFirst) {
  TempDir dir;
  for (const char* f : {"a.jpg", "notes.txt", "b/IMG_1.JPG", "b/c/d.heic", "b/c/e.cr3", "b/z.png", "f/g/h/i.tif",
                        "f/x.jpg.txt", "f/.jpg", "m.webp", "n/o.gif", "apps/p.jpg", "app/q.jpg"}) {
    write_file(dir / f, "x");
  }
  fs::create_directories(dir / "empty");
  const auto got = walk(dir.path());
  EXPECT_EQ(got, reference_walk(dir.path()));
  EXPECT_EQ(got.size(), 10u);
  // Each path is the root text joined with the path below it.
  for (const auto& p : got) EXPECT_TRUE(p.starts_with(dir.path().native() + "/")) << p;
  // A root text with a trailing separator gets no doubled one.
  const auto slash = walk(dir.path().native() + "/");
  ASSERT_EQ(slash.size(), got.size());
  EXPECT_EQ(slash[0], got[0]);
}

TEST(PhotoWalk, BundleFoldersInAnyLetterCaseAreNotEntered) {
  TempDir dir;
  for (const char* b : {"Photos Library.photoslibrary", "Tools.APP", "x.PhotoLibrary", "y.ApLibrary",
                        "z.migratedAPlibrary", "Cat.LRDATA", ".app"}) {
    write_file(dir / b / "inside.jpg", "x");
    write_file(dir / b / "deeper" / "inside2.jpg", "x");
  }
  write_file(dir / "keep" / "Lib.photoslibrary" / "no.jpg", "x");
  write_file(dir / "keep" / "yes.jpg", "x");
  write_file(dir / "file.photoslibrary", "x");  // a file of that name is simply no photo
  EXPECT_EQ(walk(dir.path()), std::vector<std::string>{(dir / "keep" / "yes.jpg").native()});
  EXPECT_TRUE(walk(dir / "Tools.APP").empty());
}

TEST(PhotoWalk, LinksAreNeverFollowedButALinkedRootIs) {
  TempDir dir;
  write_file(dir / "real" / "a.jpg", "x");
  write_file(dir / "outside" / "b.jpg", "x");
  fs::create_symlink(dir / "real" / "a.jpg", dir / "real" / "link.jpg");
  fs::create_symlink(dir / "outside", dir / "real" / "folder-link");
  fs::create_symlink(dir / "real" / "gone.jpg", dir / "real" / "dangling.jpg");
  ASSERT_EQ(::mkfifo((dir / "real" / "pipe.jpg").c_str(), 0644), 0);
  const std::vector<std::string> want{(dir / "real" / "a.jpg").native()};
  EXPECT_EQ(walk(dir / "real"), want);
  fs::create_symlink(dir / "real", dir / "root-link");
  EXPECT_EQ(walk(dir / "root-link"), std::vector<std::string>{(dir / "root-link" / "a.jpg").native()});
}

TEST(PhotoWalk, RootThatIsNoFolderGivesNothing) {
  TempDir dir;
  write_file(dir / "a.jpg", "x");
  EXPECT_TRUE(walk(dir / "a.jpg").empty());
  EXPECT_TRUE(walk(dir / "missing").empty());
  EXPECT_TRUE(walk("").empty());
}

TEST(PhotoWalk, UnreadableFoldersDropOutAndTheirSiblingsAreWalked) {
  TempDir dir;
  write_file(dir / "a" / "1.jpg", "x");
  write_file(dir / "locked" / "2.jpg", "x");
  write_file(dir / "locked" / "sub" / "3.jpg", "x");
  // Listed but not searchable: the listing names its photo, which the walk yields
  // although it cannot be opened; what follows deals with that file.
  write_file(dir / "listable-only" / "4.jpg", "x");
  write_file(dir / "z" / "5.jpg", "x");
  testing::open_to_others(dir.path(), dir.path());
  for (const char* d : {"a", "z"}) testing::open_to_others(dir.path(), dir / d);
  fs::permissions(dir / "locked", fs::perms::none);
  fs::permissions(dir / "listable-only", fs::perms::owner_read | fs::perms::others_read);
  const auto got = testing::run_unprivileged([&] {
    std::string out;
    for (const auto& p : walk(dir.path())) out += fs::path(p).filename().native() + "\n";
    return out;
  });
  ASSERT_TRUE(got) << "could not run the walk as an ordinary user";
  std::multiset<std::string> names;
  std::istringstream in(*got);
  for (std::string l; std::getline(in, l);) names.insert(l);
  EXPECT_EQ(names, (std::multiset<std::string>{"1.jpg", "4.jpg", "5.jpg"}));
}

TEST(PhotoWalk, DeepTreesKeepAtMostTenFolderHandlesAndTheOrder) {
  TempDir dir;
  fs::path p = dir.path();
  for (int depth = 0; depth < 25; ++depth) {
    write_file(p / ("first" + std::to_string(depth) + ".jpg"), "x");
    write_file(p / ("side" + std::to_string(depth)) / "s.jpg", "x");
    write_file(p / ("last" + std::to_string(depth) + ".png"), "x");
    // GCC 12 at -O3 sees a bogus overlap in std::string when a one-character literal is put in front of a
    // string (GCC bug 105329): the literal and the new string never share storage.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
    p /= "d" + std::to_string(depth);
#pragma GCC diagnostic pop
  }
  write_file(p / "bottom.jpg", "x");
  const std::size_t before = open_fds();
  std::vector<std::string> got;
  std::size_t most = 0;
  PhotoWalk w(dir.path());
  while (auto f = w.next()) {
    got.push_back(*f);
    most = std::max(most, open_fds() - before);
    EXPECT_LE(w.open_folders(), PhotoWalk::kMaxOpenFolders);
  }
  EXPECT_LE(most, PhotoWalk::kMaxOpenFolders);
  EXPECT_EQ(got, reference_walk(dir.path()));
  EXPECT_EQ(got.size(), 25u * 3 + 1);
  EXPECT_EQ(open_fds(), before);
}

TEST(PhotoWalk, NamesThatAreNotUtf8AreYieldedAsTheirBytes) {
  TempDir dir;
  write_file(dir / "caf\xE9" / "\xFF.jpg", "x");
  EXPECT_EQ(walk(dir.path()), std::vector<std::string>{(dir / "caf\xE9" / "\xFF.jpg").native()});
}

}  // namespace
}  // namespace tavrek

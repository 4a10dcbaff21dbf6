/*
 * Checks DistinctFiles::keep_first_paths, which cuts a path list in place down to the first path
 * of each file and returns the byte length of each kept path, in kept order. Files are matched by
 * identity, not content: hard links and a symlink collapse onto the file, while a copy with equal
 * bytes stays. One object remembers files across calls.
 */
#include "walk/distinct_files.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace tavrek {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

TEST(DistinctFiles, KeepsTheFirstPathOfEachFileInOrderWithItsLength) {
  TempDir dir;
  write_file(dir / "a.jpg", "aaaa");
  write_file(dir / "b.jpg", "bb");
  fs::create_directories(dir / "sub");
  fs::create_hard_link(dir / "a.jpg", dir / "sub" / "a-link.jpg");
  fs::create_hard_link(dir / "b.jpg", dir / "b-link.jpg");
  fs::create_symlink(dir / "a.jpg", dir / "a-symlink.jpg");  // followed, as the scan reads metadata
  write_file(dir / "copy.jpg", "aaaa");                      // same bytes, another file
  struct Case {
    const char* what;
    std::vector<std::string> files;
    std::vector<std::string> kept;
    std::vector<std::uint64_t> lengths;
  };
  const auto p = [&](const char* name) { return (dir / name).native(); };
  // In the hard-link case the link in sub comes first and so is the one kept: list order decides,
  // not which name was created first.
  const Case cases[] = {
      {"no file", {}, {}, {}},
      {"distinct files", {p("b.jpg"), p("a.jpg"), p("copy.jpg")}, {p("b.jpg"), p("a.jpg"), p("copy.jpg")}, {2, 4, 4}},
      {"hard links after the first",
       {p("sub/a-link.jpg"), p("b.jpg"), p("a.jpg"), p("b-link.jpg"), p("copy.jpg")},
       {p("sub/a-link.jpg"), p("b.jpg"), p("copy.jpg")},
       {4, 2, 4}},
      {"a path given twice", {p("a.jpg"), p("a.jpg")}, {p("a.jpg")}, {4}},
      {"a link to a listed file", {p("a.jpg"), p("a-symlink.jpg")}, {p("a.jpg")}, {4}},
      // Nothing says which file an unreadable path names: each is kept, as length 0.
      {"unreadable paths", {p("gone.jpg"), p("a.jpg"), p("gone.jpg"), p("other-gone.jpg")},
       {p("gone.jpg"), p("a.jpg"), p("gone.jpg"), p("other-gone.jpg")}, {0, 4, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh object per case, since files met in an earlier case would otherwise be dropped.
    DistinctFiles distinct;
    std::vector<std::string> files = c.files;
    EXPECT_EQ(distinct.keep_first_paths(files), c.lengths);
    EXPECT_EQ(files, c.kept);
  }
}

TEST(DistinctFiles, AFileMetInAnEarlierListIsLeftOutOfALaterOne) {
  TempDir dir;
  write_file(dir / "a.jpg", "aaaa");
  write_file(dir / "b.jpg", "bb");
  fs::create_hard_link(dir / "a.jpg", dir / "a-link.jpg");
  DistinctFiles distinct;
  std::vector<std::string> first{(dir / "a.jpg").native()};
  std::vector<std::string> second{(dir / "b.jpg").native(), (dir / "a-link.jpg").native()};
  EXPECT_EQ(distinct.keep_first_paths(first), std::vector<std::uint64_t>{4});
  // b.jpg is new, so it is kept with length 2; a-link.jpg names the file met as a.jpg in the first
  // call and is removed.
  EXPECT_EQ(distinct.keep_first_paths(second), std::vector<std::uint64_t>{2});
  EXPECT_EQ(second, std::vector<std::string>{(dir / "b.jpg").native()});
}

}  // namespace
}  // namespace tavrek

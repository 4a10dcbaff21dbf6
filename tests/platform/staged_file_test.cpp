/*
 * Checks StagedFile: write puts the content into a temporary file beside the target, commit
 * renames it over the target, and a staged file dropped uncommitted is removed.
 * commit_unless_present leaves a file that is already there in place. Every test counts the
 * directory's entries so that any leftover temporary file shows.
 */
#include "platform/staged_file.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace tavrek {
namespace {

namespace fs = std::filesystem;

// Counts every entry of dir, so a leftover temporary file raises the count.
std::size_t entries(const fs::path& dir) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++n;
  return n;
}

TEST(StagedFile, TakesThePlaceOfTheOldFileOnlyWhenCommitted) {
  testing::TempDir dir;
  const fs::path target = dir.path() / "cache.json";
  testing::write_file(target, "old");
  {
    auto staged = StagedFile::write(target, "new, dropped");
    ASSERT_TRUE(staged);
    EXPECT_EQ(testing::read_file(target), "old");
    // After the move only moved owns the file; leaving the scope removes it once and the target
    // keeps "old".
    auto moved = std::move(*staged);  // the moved-from one owns nothing to remove
  }
  EXPECT_EQ(testing::read_file(target), "old");
  EXPECT_EQ(entries(dir.path()), 1u) << "the dropped file is gone";

  auto staged = StagedFile::write(target, "new");
  ASSERT_TRUE(staged);
  EXPECT_TRUE(staged->commit());
  // A staged file can be committed only once.
  EXPECT_FALSE(staged->commit()) << "spent";
  EXPECT_EQ(testing::read_file(target), "new");
  EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(StagedFile, NothingIsLeftWhenItCannotBeWrittenOrPutInPlace) {
  testing::TempDir dir;
  // Without its parent directory, nothing can be written and write fails.
  EXPECT_FALSE(StagedFile::write(dir.path() / "missing" / "cache.json", "x"));
  // A folder in the target's place: the rename fails and the new file goes.
  fs::create_directories(dir.path() / "cache.json" / "inside");
  auto staged = StagedFile::write(dir.path() / "cache.json", "x");
  ASSERT_TRUE(staged);
  EXPECT_FALSE(staged->commit());
  EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(StagedFile, WithoutReplacingAFileFoundThereFirstStays) {
  testing::TempDir dir;
  const fs::path target = dir.path() / "preview.jpg";
  auto first = StagedFile::write(target, "first");
  auto second = StagedFile::write(target, "second");
  ASSERT_TRUE(first && second);
  // Both return 0; the second finds the first's file in place and its own temporary file is
  // removed.
  EXPECT_EQ(first->commit_unless_present(), 0);
  EXPECT_EQ(second->commit_unless_present(), 0);
  EXPECT_EQ(testing::read_file(target), "first");
  EXPECT_EQ(entries(dir.path()), 1u) << "the second temporary file is gone";
}

}  // namespace
}  // namespace tavrek

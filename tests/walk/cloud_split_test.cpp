/*
 * Checks that split_cloud_placeholders divides a path list into local files and placeholders by
 * the attribute bits a reader reports. It also checks that system_attribute_reader reports bits
 * for files on disk and, while TAVREK_TEST_ATTRIBUTES names a list, bits taken from that list. The
 * first test marks paths on a FakeAttributes. The last test changes the process environment and
 * unsets the variable before its final check.
 */
#include "walk/cloud_split.h"

#include <gtest/gtest.h>

#include "support/fake_attributes.h"
#include "support/temp_dir.h"

namespace tavrek {
namespace {

namespace fs = std::filesystem;

TEST(CloudSplit, PlaceholderBitsSetFilesApartInWalkOrder) {
  testing::TempDir dir;
  testing::FakeAttributes attrs;
  // An empty bits leaves the file unmarked; placeholder names the list the split is expected to
  // put it in.
  struct Case { const char* name; std::optional<std::uint32_t> bits; bool placeholder; };
  const Case cases[] = {
      {"1.jpg", std::nullopt, false},          // plain file on disk
      {"2.jpg", kAttrOffline, true},
      {"3.jpg", 0x20, false},                  // ARCHIVE alone
      {"4.jpg", kAttrRecallOnOpen, true},
      {"5.jpg", kAttrRecallOnDataAccess | 0x20, true},
      {"6.jpg", 0x400 | 0x80000, false},       // REPARSE_POINT and PINNED: not in the mask
      {"7.jpg", kAttrOffline, true},
  };
  std::vector<std::string> files;
  std::vector<std::string> want_local, want_placeholders;
  for (const auto& c : cases) {
    const auto p = dir / c.name;
    testing::write_file(p, "x");
    if (c.bits) attrs.mark(p, *c.bits);
    // Every path enters files and exactly one expected list, so both outputs must keep the input
    // order.
    files.push_back(p.native());
    (c.placeholder ? want_placeholders : want_local).push_back(p.native());
  }
  files.push_back((dir / "vanished.jpg").native());  // metadata unreadable: local
  want_local.push_back((dir / "vanished.jpg").native());
  const auto split = split_cloud_placeholders(files, attrs);
  EXPECT_EQ(split.local, want_local);
  EXPECT_EQ(split.placeholders, want_placeholders);
}

TEST(SystemAttributes, PlainFilesHaveNoBitsAndMissingOnesNone) {
  testing::TempDir dir;
  testing::write_file(dir / "a.jpg", "x");
  const auto& reader = system_attribute_reader();
  EXPECT_EQ(reader.attributes(dir / "a.jpg"), 0u);
  EXPECT_EQ(reader.attributes(dir / "b.jpg"), std::nullopt);
  // Links are followed: a link to a plain file reads as 0 and a dangling one as missing.
  fs::create_symlink(dir / "a.jpg", dir / "link.jpg");
  EXPECT_EQ(reader.attributes(dir / "link.jpg"), 0u);
  fs::create_symlink(dir / "nothing.jpg", dir / "dangling.jpg");
  EXPECT_EQ(reader.attributes(dir / "dangling.jpg"), std::nullopt);
}

TEST(SystemAttributes, TestListMarksPathsOnlyWhileTheVariableIsSet) {
  testing::TempDir dir;
  testing::write_file(dir / "a.jpg", "x");
  testing::write_file(dir / "b.jpg", "x");
  const auto list = dir / "attributes.txt";
  // Each line is a hex value, a space and a path; the value 1000 is expected to equal
  // kAttrOffline.
  testing::write_file(list, "1000 " + (dir / "a.jpg").native() + "\n" +
                                "nothex " + (dir / "b.jpg").native() + "\n" +
                                "1000 " + (dir / "gone.jpg").native() + "\n");
  const auto& reader = system_attribute_reader();
  EXPECT_EQ(reader.attributes(dir / "a.jpg"), 0u);
  ASSERT_EQ(::setenv("TAVREK_TEST_ATTRIBUTES", list.c_str(), 1), 0);
  EXPECT_EQ(reader.attributes(dir / "a.jpg"), kAttrOffline);
  EXPECT_EQ(reader.attributes(dir / "b.jpg"), 0u);             // a bad line is ignored
  EXPECT_EQ(reader.attributes(dir / "gone.jpg"), std::nullopt);  // listed but not there
  // The list is read on every query.
  testing::write_file(list, "440000 " + (dir / "b.jpg").native() + "\n");
  EXPECT_EQ(reader.attributes(dir / "a.jpg"), 0u);
  // The rewritten list drops a.jpg back to 0 and reads 440000 as hex.
  EXPECT_EQ(reader.attributes(dir / "b.jpg"), 0x440000u);
  ::unsetenv("TAVREK_TEST_ATTRIBUTES");
  EXPECT_EQ(reader.attributes(dir / "b.jpg"), 0u);
}

}  // namespace
}  // namespace tavrek

/*
 * Tests parse_raw_tiff and the date helpers by building TIFF data with TiffBuilder and checking
 * the size, orientation and capture time it reports. Directories are linked through next offsets,
 * SubIFD arrays (tag 330) and an Exif pointer (tag 34665). The tests pin down the walk's rules:
 * loops are read once, at most 32 directories of a chain and 16 SubIFD elements are followed, the
 * largest area wins, the first SHORT orientation wins and the last parsing date wins. Cut-short
 * data and offsets beyond the end keep whatever was read before them.
 */
#include "image/raw_tiff.h"

#include <gtest/gtest.h>

#include "image/tiff_builder.h"
#include "info/date_time.h"

namespace tavrek {
namespace {

using testing::kTiffAscii;
using testing::kTiffLong;
using testing::kTiffShort;
using testing::TiffBuilder;
using testing::TiffEntry;

// Tags 256, 257 and 274 are the TIFF width, height and orientation; each helper makes a one-value
// entry of the given type.
TiffEntry width(std::uint32_t v, std::uint16_t type = kTiffLong) { return {256, type, 1, v}; }
TiffEntry height(std::uint32_t v, std::uint16_t type = kTiffLong) { return {257, type, 1, v}; }
TiffEntry orientation(std::uint32_t v, std::uint16_t type = kTiffShort) { return {274, type, 1, v}; }

// 4 July 2021, 18:30:00 UTC.
constexpr std::int64_t kJuly4 = 1625423400;

TEST(RawTiff, TooShortOrNotTiffGivesNothing) {
  // The inputs are empty data, an 'II' header one byte short of eight, a mixed 'IM' mark, and an
  // unknown 'XX' mark. None of them yields a size, an orientation or a date.
  const std::vector<std::vector<std::uint8_t>> inputs = {
      {}, {'I', 'I', 42, 0, 8, 0, 0}, {'I', 'M', 42, 0, 8, 0, 0, 0, 0, 0}, {'X', 'X', 42, 0, 8, 0, 0, 0, 0, 0}};
  for (const auto& b : inputs) {
    const RawTiffInfo i = parse_raw_tiff(b);
    EXPECT_FALSE(i.size || i.orientation || i.taken);
  }
}

TEST(RawTiff, BothByteOrdersAndAnyMagicNumber) {
  for (bool big : {false, true}) {
    // Each value in the magic field is accepted in both byte orders.
    for (std::uint16_t magic : {42, 0x4F52, 7}) {
      TiffBuilder t(big, magic);
      // The height is stored as a SHORT while the width is a LONG, and both are read.
      t.set_first(t.add_ifd({width(6000), height(4000, kTiffShort), orientation(6)}));
      const RawTiffInfo i = parse_raw_tiff(t.bytes());
      ASSERT_TRUE(i.size) << big << " " << magic;
      EXPECT_EQ(*i.size, (ImageSize{6000, 4000}));
      EXPECT_EQ(i.orientation, 6);
    }
  }
}

TEST(RawTiff, LoopsAreReadOnce) {
  TiffBuilder self;
  const auto a = self.add_ifd({width(10), height(10)});
  // The directory names itself as next, yet parsing ends and gives its size.
  self.set_next(a, a);
  self.set_first(a);
  EXPECT_EQ(parse_raw_tiff(self.bytes()).size, (ImageSize{10, 10}));

  TiffBuilder pair;
  const auto x = pair.add_ifd({width(10), height(10)});
  // y's next is x and x's next is y, forming a two-directory cycle; both are read and 20x20 wins
  // on area.
  const auto y = pair.add_ifd({width(20), height(20)}, x);
  pair.set_next(x, y);
  pair.set_first(x);
  EXPECT_EQ(parse_raw_tiff(pair.bytes()).size, (ImageSize{20, 20}));
}

TEST(RawTiff, OnlyTheFirst32DirectoriesOfAChainAreRead) {
  TiffBuilder t;
  std::vector<std::uint32_t> ifds;
  // The directories are k by k for k from 1 to 40, so the largest area wins. A result of 32x32
  // shows that the walk stopped after the 32nd directory.
  for (std::uint32_t k = 1; k <= 40; ++k) ifds.push_back(t.add_ifd({width(k), height(k)}));
  for (std::size_t k = 0; k + 1 < ifds.size(); ++k) t.set_next(ifds[k], ifds[k + 1]);
  t.set_first(ifds[0]);
  EXPECT_EQ(parse_raw_tiff(t.bytes()).size, (ImageSize{32, 32}));
}

TEST(RawTiff, SubIfdCounts) {
  // SHORT SubIFDs are ignored.
  {
    TiffBuilder t;
    const auto big = t.add_ifd({width(6000), height(4000)});
    // Because the SubIFD entry has SHORT type, the 6000x4000 directory is never visited and
    // 160x120 stays.
    t.set_first(t.add_ifd({width(160), height(120), {330, kTiffShort, 1, big}}));
    EXPECT_EQ(parse_raw_tiff(t.bytes()).size, (ImageSize{160, 120}));
  }
  // Count 1: the value field is the offset.
  {
    TiffBuilder t;
    const auto big = t.add_ifd({width(6000), height(4000)});
    t.set_first(t.add_ifd({width(160), height(120), {330, kTiffLong, 1, big}}));
    EXPECT_EQ(parse_raw_tiff(t.bytes()).size, (ImageSize{6000, 4000}));
  }
  // Count 20: only the first 16 array elements are followed.
  for (std::uint32_t slot : {15u, 16u}) {
    TiffBuilder t;
    const auto small = t.add_ifd({width(10), height(10)});
    const auto big = t.add_ifd({width(6000), height(4000)});
    // Every element points at the 10x10 directory except one. At index 15, the 16th element, the
    // big one is followed; at index 16 it is not.
    std::vector<std::uint32_t> offsets(20, small);
    offsets[slot] = big;
    const auto array = t.add_offsets(offsets);
    t.set_first(t.add_ifd({{330, kTiffLong, 20, array}}));
    EXPECT_EQ(parse_raw_tiff(t.bytes()).size, slot == 15 ? (ImageSize{6000, 4000}) : (ImageSize{10, 10})) << slot;
  }
  // An array running past the end of the data keeps the elements that lie inside:
  // the directory at 8, IFD0 at 38, the array of one stated five at 56, the end at 60.
  {
    TiffBuilder t;
    const auto big = t.add_ifd({width(300), height(200)});
    ASSERT_EQ(big, 8u);
    // Five elements at 56 would need bytes up to 76, but the data ends at 60. The single whole
    // element is still followed, and that is what gives 300x200.
    t.set_first(t.add_ifd({{330, kTiffLong, 5, 56}}));
    ASSERT_EQ(t.add_offsets({big}), 56u);
    EXPECT_EQ(parse_raw_tiff(t.bytes()).size, (ImageSize{300, 200}));
  }
}

TEST(RawTiff, OrientationOnlyFromTheFirstShortValue) {
  {
    TiffBuilder t;
    // An orientation stored as LONG is not taken.
    t.set_first(t.add_ifd({orientation(6, kTiffLong)}));
    EXPECT_FALSE(parse_raw_tiff(t.bytes()).orientation);
  }
  {
    TiffBuilder t;
    const auto second = t.add_ifd({orientation(3)});
    // The LONG 8 is skipped and the SHORT 6 in the same directory is taken. The 3 in the next
    // directory does not replace it.
    t.set_first(t.add_ifd({orientation(8, kTiffLong), orientation(6)}, second));
    EXPECT_EQ(parse_raw_tiff(t.bytes()).orientation, 6);
  }
}

TEST(RawTiff, WalkOrderNextDirectoryBeforeEarlierPushes) {
  // IFD0 pushes its SubIFD A, then its next directory B; B is read first, so its
  // orientation is the first met.
  TiffBuilder t;
  const auto a = t.add_ifd({orientation(3)});
  const auto b = t.add_ifd({orientation(8)});
  t.set_first(t.add_ifd({{330, kTiffLong, 1, a}}, b));
  EXPECT_EQ(parse_raw_tiff(t.bytes()).orientation, 8);
}

TEST(RawTiff, LargestAreaWinsAndTiesKeepTheFirstMet) {
  for (bool big_first : {true, false}) {
    TiffBuilder t;
    const auto second = t.add_ifd({width(big_first ? 160 : 6000), height(big_first ? 120 : 4000)});
    // Both orders give 6000x4000.
    t.set_first(t.add_ifd({width(big_first ? 6000 : 160), height(big_first ? 4000 : 120)}, second));
    EXPECT_EQ(parse_raw_tiff(t.bytes()).size, (ImageSize{6000, 4000}));
  }
  TiffBuilder tie;
  const auto second = tie.add_ifd({width(200), height(300)});
  // 300x200 and 200x300 both have an area of 60000, so the first directory read keeps its size.
  tie.set_first(tie.add_ifd({width(300), height(200)}, second));
  EXPECT_EQ(parse_raw_tiff(tie.bytes()).size, (ImageSize{300, 200}));
  // A directory lacking a dimension never counts; a later entry overwrites.
  TiffBuilder partial;
  // Tag 40962 replaces the width of 5000 with 640, and tag 40963 supplies the missing height of
  // 480.
  partial.set_first(partial.add_ifd({width(5000), {40962, kTiffLong, 1, 640}, {40963, kTiffShort, 1, 480}}));
  EXPECT_EQ(parse_raw_tiff(partial.bytes()).size, (ImageSize{640, 480}));
  TiffBuilder none;
  // A height of ASCII type is not read, so the directory has only a width and gives no size.
  none.set_first(none.add_ifd({width(5000), {257, kTiffAscii, 1, 10}}));
  EXPECT_FALSE(parse_raw_tiff(none.bytes()).size);
}

TEST(RawTiff, ExifPointerAndDates) {
  struct Case {
    std::string text;
    std::uint32_t count;
    std::optional<std::int64_t> taken;
  };
  // Colon and dash separators both parse. The all-zero and blank placeholders give nothing, and 29
  // February 2021 is not a date. A count of 18 rejects even a valid text.
  const Case cases[] = {
      {"2021:07:04 18:30:00", 20, kJuly4},
      {"2021-07-04 18:30:00", 20, kJuly4},
      {"0000:00:00 00:00:00", 20, std::nullopt},
      {"    :  :     :  :  ", 20, std::nullopt},
      {"2021:02:29 10:00:00", 20, std::nullopt},
      {"2021:07:04 18:30:00", 18, std::nullopt},  // count below 19
  };
  for (const Case& c : cases) {
    TiffBuilder t;
    const auto text = t.add_text(c.text);
    // The Exif directory's 4000x3000 beats IFD0's 160x120 on area, so the size is the same in
    // every case whatever the date does.
    const auto exif = t.add_ifd({{36867, kTiffAscii, c.count, text}, {40962, kTiffLong, 1, 4000}, {40963, kTiffLong, 1, 3000}});
    t.set_first(t.add_ifd({width(160), height(120), {34665, kTiffLong, 1, exif}}));
    const RawTiffInfo i = parse_raw_tiff(t.bytes());
    EXPECT_EQ(i.taken, c.taken) << c.text;
    EXPECT_EQ(i.size, (ImageSize{4000, 3000}));
  }
}

TEST(RawTiff, LastParsingDateWinsAndTextsOutsideTheDataAreIgnored) {
  TiffBuilder t;
  const auto good = t.add_text("2021:07:04 18:30:00");
  const auto bad = t.add_text("not a date at all!!");
  const auto later = t.add_ifd({{36867, kTiffAscii, 20, bad}});
  // Read order: IFD0, then `later`; IFD0's date stays, the unparsable one changes nothing.
  t.set_first(t.add_ifd({{36867, kTiffAscii, 20, good}}, later));
  EXPECT_EQ(parse_raw_tiff(t.bytes()).taken, kJuly4);

  TiffBuilder two;
  const auto first = two.add_text("2020:01:01 00:00:00");
  const auto second = two.add_text("2021:07:04 18:30:00");
  const auto then = two.add_ifd({{36867, kTiffAscii, 20, second}});
  // The later directory's 2021 date replaces the 2020 one read before it.
  two.set_first(two.add_ifd({{36867, kTiffAscii, 20, first}}, then));
  EXPECT_EQ(parse_raw_tiff(two.bytes()).taken, kJuly4);

  // The directory at 8 (18 bytes), the text at 26: it must end within the data.
  for (std::size_t cut : {45u, 44u}) {
    TiffBuilder out;
    // The entry points at 26 before the text exists. At a cut of 45, the 19 characters at 26 to 44
    // are all present even though the terminating zero is lost; at 44 the last digit is gone.
    out.set_first(out.add_ifd({{36867, kTiffAscii, 20, 26}}));
    ASSERT_EQ(out.add_text("2021:07:04 18:30:00"), 26u);
    auto bytes = out.bytes();
    bytes.resize(cut);
    EXPECT_EQ(parse_raw_tiff(bytes).taken, cut == 45 ? std::optional<std::int64_t>(kJuly4) : std::nullopt);
  }
}

TEST(RawTiff, DirectoriesCutShortKeepWhatWasRead) {
  TiffBuilder t;
  t.set_first(t.add_ifd({width(640), height(480), orientation(6)}));
  auto bytes = t.bytes();
  // The entry count still says three, but the third entry, the orientation, now lies past the end,
  // while width and height are kept.
  bytes.resize(bytes.size() - 4 - 12);  // lose the last entry and the next offset
  const RawTiffInfo i = parse_raw_tiff(bytes);
  EXPECT_EQ(i.size, (ImageSize{640, 480}));
  EXPECT_FALSE(i.orientation);
  // Offsets beyond the data are skipped.
  TiffBuilder far;
  // A first-directory offset far beyond the data gives no size.
  far.set_first(0xFFFFFFF0u);
  EXPECT_FALSE(parse_raw_tiff(far.bytes()).size);
}

TEST(DateTime, PatternsAndCalendar) {
  struct Case {
    const char* text;
    DateSeparator sep;
    std::optional<std::int64_t> want;
  };
  // The cases cover both separators and the wrong one, the epoch edges 0 and -1, the century leap
  // rule for 2000 versus 1900, and month 13, 31 April, hour 24 and minute 60. They also cover a
  // trailing space, a one-digit month, a sign in the year and empty text.
  const Case cases[] = {
      {"2021:07:04 18:30:00", DateSeparator::colon, kJuly4},
      {"2021-07-04 18:30:00", DateSeparator::dash, kJuly4},
      {"2021-07-04 18:30:00", DateSeparator::colon, std::nullopt},
      {"1970:01:01 00:00:00", DateSeparator::colon, 0},
      {"1969:12:31 23:59:59", DateSeparator::colon, -1},
      {"2000:02:29 12:00:00", DateSeparator::colon, 951825600},
      {"1900:02:29 12:00:00", DateSeparator::colon, std::nullopt},
      {"2021:13:01 00:00:00", DateSeparator::colon, std::nullopt},
      {"2021:04:31 00:00:00", DateSeparator::colon, std::nullopt},
      {"2021:07:04 24:00:00", DateSeparator::colon, std::nullopt},
      {"2021:07:04 18:60:00", DateSeparator::colon, std::nullopt},
      {"2021:07:04 18:30:00 ", DateSeparator::colon, std::nullopt},
      {"2021:7:04 18:30:00", DateSeparator::colon, std::nullopt},
      {"+021:07:04 18:30:00", DateSeparator::colon, std::nullopt},
      {"", DateSeparator::colon, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_date_time_utc(c.text, c.sep), c.want) << c.text;
  // Days count from 1970-01-01 and are negative before it. 2000-03-01 is day 11017, one past the
  // 11016 behind 951825600 = 11016 × 86400 + 43200.
  EXPECT_EQ(days_from_civil(1970, 1, 1), 0);
  EXPECT_EQ(days_from_civil(2000, 3, 1), 11017);
  EXPECT_EQ(days_from_civil(1, 1, 1), -719162);
}

}  // namespace
}  // namespace tavrek

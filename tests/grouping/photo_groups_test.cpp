/*
 * Tests for turning scanned photo records into duplicate groups. `rec` builds a 100 × 100 record
 * with an optional difference hash and content hash, and `flip` makes a hash a chosen number of
 * bits away. The tests feed these to `group_records` and check the grouping threshold, group kind,
 * similarity, suggested keeper, group order and reclaimable bytes, and the JSON form. The last
 * test checks that `group_photos` reads the records held in a `ScanState`.
 */
#include "grouping/photo_groups.h"

#include <gtest/gtest.h>

#include <random>

namespace tavrek {
namespace {

// Gives every record the path "/p/<name>", the same preview path and a fixed 100 × 100 size, so
// tests change only the fields they care about; a missing `phash` means the record has no
// difference hash.
Record rec(std::string name, std::optional<std::uint64_t> phash, std::optional<std::string> sha = std::nullopt,
           std::uint64_t size = 1000) {
  Record r;
  r.photo.path = "/p/" + name;
  r.photo.name = name;
  r.photo.preview = r.photo.path;
  r.photo.size = size;
  r.photo.width = 100;
  r.photo.height = 100;
  r.phash = phash;
  r.sha = std::move(sha);
  return r;
}

// A hash that differs from `base` in the lowest `bits` bits.
std::uint64_t flip(std::uint64_t base, unsigned bits) {
  // The 64-bit case is separate because shifting a 64-bit value by 64 is undefined; for example,
  // flip(x, 6) XORs x with 0x3f.
  return bits >= 64 ? ~base : base ^ ((std::uint64_t{1} << bits) - 1);
}

TEST(Grouping, NoRecordsGiveAnEmptyResult) {
  // Even with no records, the JSON carries all four keys, with empty arrays and zero counts.
  EXPECT_EQ(scan_result_to_json(group_records({}, 6)),
            R"({"photos":[],"groups":[],"reclaimable_bytes":0,"total_files":0})");
}

TEST(Grouping, EqualContentIsOneExactGroupAndJsonHasTheGroupForm) {
  // Records 0, 1 and 3 share content hash "s" but their difference hashes 1, 2 and 3 differ, and
  // the threshold is 0, so only the content hash can join them.
  std::vector<Record> rs = {rec("a", 1, "s"), rec("b", 2, "s"), rec("x", std::nullopt), rec("c", 3, "s")};
  rs[1].photo.size = 2048;
  const ScanResult r = group_records(rs, 0);
  ASSERT_EQ(r.groups.size(), 1u);
  // `suggested` is a position within `indices`, so 2 names record 3. That keeper is not the
  // largest file, record 1.
  EXPECT_EQ(r.groups[0], (PhotoGroup{{0, 1, 3}, 2, "exact", 100}));
  EXPECT_EQ(r.total_files, 4u);
  EXPECT_EQ(r.photos.size(), 4u);  // the photo in no group is listed too
  // 3048 = 1000 (a) + 2048 (b): the sizes of every member except the keeper.
  EXPECT_EQ(r.reclaimable_bytes, 3048u);
  const std::string json = scan_result_to_json(r);
  EXPECT_NE(json.find(R"("groups":[{"indices":[0,1,3],"suggested":2,"kind":"exact","similarity":100}],)"
                      R"("reclaimable_bytes":3048,"total_files":4})"),
            std::string::npos)
      << json;
  // An rfind from position 0 that returns 0 means the JSON begins with this prefix.
  EXPECT_EQ(json.rfind(R"({"photos":[{"path":"/p/a","name":"a","size":1000,)", 0), 0u);
}

TEST(Grouping, ThresholdEdges) {
  struct Case { unsigned bits; std::uint32_t threshold; bool grouped; };
  // Each pair of rows shows the threshold is inclusive: a distance equal to the threshold groups,
  // and one bit more does not. Hashes 64 bits apart need a threshold of at least 64, and the
  // largest 32-bit threshold still works.
  const Case cases[] = {
      {0, 0, true},   {1, 0, false}, {6, 6, true},  {7, 6, false},  {16, 16, true},
      {17, 16, false}, {64, 63, false}, {64, 64, true}, {64, 4294967295u, true},
  };
  const std::uint64_t base = 0x0123456789abcdefULL;
  for (const auto& c : cases) {
    std::vector<Record> rs = {rec("a", base), rec("b", flip(base, c.bits))};
    const ScanResult r = group_records(rs, c.threshold);
    ASSERT_EQ(r.groups.size(), c.grouped ? 1u : 0u) << c.bits << " bits, threshold " << c.threshold;
    if (c.grouped) {
      EXPECT_EQ(r.groups[0].kind, "similar");
      EXPECT_EQ(r.groups[0].similarity, similarity_percent(c.bits));
    }
  }
}

TEST(Grouping, ThresholdAtOrAbove64PutsEveryHashedPhotoInOneGroup) {
  std::mt19937_64 rng(7);
  std::vector<Record> rs;
  for (int i = 0; i < 40; ++i) rs.push_back(rec(std::to_string(i), rng()));
  rs.push_back(rec("nohash", std::nullopt));
  // No two 64-bit hashes are more than 64 bits apart, so all 40 hashed records join; the unhashed
  // one is left out but still counts in `total_files`.
  const ScanResult r = group_records(rs, 64);
  ASSERT_EQ(r.groups.size(), 1u);
  EXPECT_EQ(r.groups[0].indices.size(), 40u);
  EXPECT_EQ(r.total_files, 41u);
}

TEST(Grouping, SimilarityTable) {
  const std::pair<std::uint32_t, std::uint32_t> table[] = {{0, 100}, {1, 98}, {2, 96}, {3, 95}, {4, 93},
                                                           {5, 92},  {6, 90}, {8, 87}, {10, 84}, {12, 81},
                                                           {16, 75}, {32, 50}, {64, 0}};
  // The expected values equal 100 × (64 − g) / 64 rounded down; for example, g = 2 gives 96.875,
  // which becomes 96.
  for (auto [g, pct] : table) EXPECT_EQ(similarity_percent(g), pct) << g;
}

TEST(Grouping, ChainGroupTakesTheWidestMemberDistance) {
  const std::uint64_t a = 0;
  const std::uint64_t b = 0x3f;    // 6 bits from a
  const std::uint64_t c = 0xfff;   // 6 from b, 12 from a
  std::vector<Record> rs = {rec("a", a), rec("b", b), rec("c", c)};
  const ScanResult r = group_records(rs, 6);
  ASSERT_EQ(r.groups.size(), 1u);
  EXPECT_EQ(r.groups[0].indices, (std::vector<std::uint32_t>{0, 1, 2}));
  // a–b and b–c are each 6 bits apart, which links the chain, but a–c is 12 bits apart and
  // similarity_percent(12) is 81.
  EXPECT_EQ(r.groups[0].similarity, 81u);
}

TEST(Grouping, CopiesWithALookAlikeFormOneSimilarGroup) {
  // Two copies (same content, same hash) and a look-alike 4 bits away.
  std::vector<Record> rs = {rec("a", 0xf0, "s"), rec("b", 0xf0, "s"), rec("c", 0xff, "t")};
  // c differs from 0xf0 in the low 4 bits, so similarity is 93, and the group is "similar" even
  // though two members share content.
  const ScanResult r = group_records(rs, 4);
  ASSERT_EQ(r.groups.size(), 1u);
  EXPECT_EQ(r.groups[0].kind, "similar");
  EXPECT_EQ(r.groups[0].similarity, 93u);
  // Copies whose difference hashes are missing still link by content.
  std::vector<Record> copies = {rec("a", std::nullopt, "s"), rec("b", std::nullopt, "s")};
  EXPECT_EQ(group_records(copies, 0).groups.at(0).kind, "exact");
  // A cluster whose first member lacks a content hash is not exact.
  std::vector<Record> mixed = {rec("a", 5), rec("b", 5, "s")};
  EXPECT_EQ(group_records(mixed, 0).groups.at(0).kind, "similar");
}

TEST(Grouping, KeeperChoice) {
  // Gives both records hash 42 so they group at threshold 0, and returns which of the two is
  // suggested.
  auto two = [](Record x, Record y) {
    x.phash = y.phash = 42;
    std::vector<Record> rs = {std::move(x), std::move(y)};
    return group_records(rs, 0).groups.at(0).suggested;
  };
  Record plain = rec("a", 42);
  EXPECT_EQ(two(plain, plain), 1u) << "a full tie goes to the later index";

  Record raw = rec("r.nef", 42), big = rec("big.jpg", 42);
  // The NEF kind wins in either order, despite having far fewer pixels.
  raw.photo.kind = "NEF";
  raw.photo.width = raw.photo.height = 10;
  big.photo.width = big.photo.height = 4000;
  EXPECT_EQ(two(raw, big), 0u) << "RAW beats a larger JPEG";
  EXPECT_EQ(two(big, raw), 1u);

  Record wide = rec("w", 42);
  wide.photo.width = 70000;
  // 70000 × 70000 = 4,900,000,000, which beats tall's 4,000,000,000 only if the product does not
  // wrap at 32 bits.
  wide.photo.height = 70000;  // the pixel count overflows 32 bits
  Record tall = rec("t", 42);
  tall.photo.width = 1;
  tall.photo.height = 4000000000u;
  EXPECT_EQ(two(wide, tall), 0u);

  Record sharp = rec("s", 42), soft = rec("s2", 42);
  sharp.photo.blur = 3.0;
  soft.photo.blur = 1.0;
  soft.photo.taken = 999;
  // Blur 3.0 beats 1.0 even though `soft` has the later capture time.
  EXPECT_EQ(two(sharp, soft), 0u) << "sharpness before time";

  Record none = rec("n", 42), zero = rec("z", 42);
  zero.photo.blur = 0.0;
  none.photo.taken = 20;
  zero.photo.taken = 10;
  // No blur compares equal to 0.0, so capture time decides: 20 beats 10.
  EXPECT_EQ(two(none, zero), 0u) << "missing blur ties 0.0; the later capture wins";
  EXPECT_EQ(two(zero, none), 1u);

  Record neg = rec("neg", 42), pos = rec("pos", 42);
  neg.photo.blur = -0.0;
  pos.photo.blur = 0.0;
  neg.photo.taken = 50;
  // `pos` wins even though only `neg` has a capture time, so blur decides before time reaches the
  // comparison.
  EXPECT_EQ(two(pos, neg), 0u) << "-0.0 sorts below +0.0";
}

TEST(Grouping, GroupsGoByReclaimableBytesLargestFirst) {
  // Three content groups: "x" (10 + 10 bytes), "y" (3,000,000 + 2,000,000 + 2,000,000) and "z"
  // (500 + 500).
  std::vector<Record> rs = {
      rec("small1", 1, "x", 10),       rec("small2", 1, "x", 10),
      rec("big", 0xff00, "y", 3000000), rec("c1", 0xff00, "y", 2000000), rec("c2", 0xff00, "y", 2000000),
      rec("mid1", 0xff0000, "z", 500), rec("mid2", 0xff0000, "z", 500),
  };
  // Make the 3,000,000-byte photo the keeper by its pixel count.
  rs[2].photo.width = 200;
  const ScanResult r = group_records(rs, 0);
  ASSERT_EQ(r.groups.size(), 3u);
  EXPECT_EQ(r.groups[0].indices, (std::vector<std::uint32_t>{2, 3, 4}));
  EXPECT_EQ(r.groups[0].suggested, 0u);
  // With the 3,000,000-byte photo kept, the two 2,000,000-byte copies can be reclaimed; this puts
  // "y" first, ahead of "z" (500) and "x" (10).
  EXPECT_EQ(reclaimable_bytes_of(r.groups[0], r.photos), 4000000u);
  EXPECT_EQ(r.groups[1].indices, (std::vector<std::uint32_t>{5, 6}));
  EXPECT_EQ(r.groups[2].indices, (std::vector<std::uint32_t>{0, 1}));
  EXPECT_EQ(r.reclaimable_bytes, 4000000u + 500 + 10);
}

TEST(Grouping, GroupPhotosReadsTheSharedRecords) {
  ScanState state;
  // The records are set through the state's lock, and `group_photos` groups them as
  // `group_records` would.
  state.lock()->records = {rec("a", 7), rec("b", 7), rec("c", std::nullopt)};
  const ScanResult r = group_photos(state, 0);
  EXPECT_EQ(r.total_files, 3u);
  ASSERT_EQ(r.groups.size(), 1u);
  EXPECT_EQ(r.groups[0].indices, (std::vector<std::uint32_t>{0, 1}));
}

}  // namespace
}  // namespace tavrek

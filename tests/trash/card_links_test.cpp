/*
 * Checks that trashing photos gives their preview cards second names, as hard links, under each
 * photo's stored path in the batch folder, while the cards under the original names stay in place.
 * The fixture registers photos in the app state and computes a card name from a path plus a file's
 * current stat. It trashes with a fixed clock, so the batch folder's name is known in advance.
 * Linking runs only after a successful move.
 */
#include "previews/card_links.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>

#include "commands/test_app.h"
#include "previews/card_picture.h"
#include "previews/previews.h"
#include "trash/trash_photos.h"
#include "trash/trash_restore.h"

namespace tavrek {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TestApp;
using testing::write_file;

using testing::fixed_clock;
using testing::kFixedNow;

// One variant string for each card box size from 1 to 4, so every photo is checked under four card
// names.
std::vector<std::string> card_variants() {
  std::vector<std::string> out;
  for (int s = 1; s <= 4; ++s) out.push_back(card_variant(card_box(s)));
  return out;
}

class MovedCards : public ::testing::Test {
 protected:
  // Writes the photo under the test folder and adds a record for it to the app state before any
  // trash call.
  fs::path photo(const std::string& name, const std::string& bytes) {
    const fs::path p = t.dir / "photos" / name;
    write_file(p, bytes);
    t.state.lock()->records.push_back(testing::photo_record(p));
    return p;
  }
  fs::path previews() const { return *t.folders.local / "previews"; }
  // The card's name for the photo as it is now at `named`, or at `photo` itself.
  fs::path card(const fs::path& photo, const std::string& variant, const fs::path& named = {}) const {
    // The stat always comes from `photo`, even when `named` is given, so a name for a stored path
    // can be computed from the file before it moves.
    struct stat st {};
    EXPECT_EQ(::stat(photo.c_str(), &st), 0) << photo;
    return previews() / preview_file_name(named.empty() ? photo : named, variant, st);
  }
  // Passing fixed_clock puts every batch in these tests in the folder named by kFixedNow.
  fs::path batch() const { return t.trash() / std::to_string(kFixedNow); }
  // The move, and then the linking as the trash command runs it after its reply.
  std::expected<TrashResult, std::string> trash(const std::vector<fs::path>& photos) {
    std::vector<std::string> paths;
    for (const auto& p : photos) paths.push_back(p.string());
    AppHandle app = t.app();
    auto r = trash_photo_batch(app, t.state, paths, fixed_clock);
    // Linking is skipped when the move failed; it takes the batch and the stored names from the
    // result.
    if (r) link_moved_cards(t.folders, paths, r->batch, r->stored);
    return r;
  }
  void put_back_all(std::uint64_t count) {
    AppHandle app = t.app();
    auto n = undo_trash_batch(app, t.state, std::to_string(kFixedNow));
    ASSERT_TRUE(n) << n.error();
    EXPECT_EQ(*n, count);
  }

  TestApp t;
};

TEST_F(MovedCards, CardsGetTheStoredNamesAndKeepTheOriginalOnes) {
  // Stored names follow request order, so a becomes 0_a.jpg, b becomes 1_b.jpg and c becomes
  // 2_c.jpg; c gets no cards.
  const fs::path a = photo("a.jpg", "AAAA"), b = photo("b.jpg", "BB"), bare = photo("c.jpg", "C");
  const auto variants = card_variants();
  std::map<std::pair<fs::path, std::string>, fs::path> original_card;
  for (const auto& p : {a, b}) {
    for (const auto& v : variants) {
      original_card[{p, v}] = card(p, v);
      write_file(card(p, v), "card of " + p.stem().string() + " " + v);
    }
  }
  // A name already taken under the stored path stays as it was.
  const fs::path taken = card(b, variants[1], batch() / "1_b.jpg");
  // The loop below skips this name by comparing it with card(stored, v), and checks its bytes
  // separately.
  write_file(taken, "older");

  auto r = trash({a, b, bare});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(trash_result_to_json(*r), R"({"batch_id":"1700000000123","count":3})");
  const std::pair<fs::path, fs::path> moved[] = {{a, batch() / "0_a.jpg"}, {b, batch() / "1_b.jpg"}};
  for (const auto& [original, stored] : moved) {
    for (const auto& v : variants) {
      const fs::path linked = card(stored, v);
      if (linked == taken) continue;
      SCOPED_TRACE(stored.string() + " " + v);
      const std::string bytes = "card of " + original.stem().string() + " " + v;
      EXPECT_EQ(read_file(original_card[{original, v}]), bytes);
      EXPECT_EQ(read_file(linked), bytes);
      // Equal inode numbers show a second name for the same file rather than a copy with equal
      // bytes.
      struct stat x {}, y {};
      ASSERT_EQ(::stat(original_card[{original, v}].c_str(), &x), 0);
      ASSERT_EQ(::stat(linked.c_str(), &y), 0);
      EXPECT_EQ(x.st_ino, y.st_ino) << "a second name, not a copy";
    }
  }
  EXPECT_EQ(read_file(taken), "older");
  // c had no cards, so nothing may appear under its stored name.
  for (const auto& v : variants) EXPECT_FALSE(fs::exists(card(batch() / "2_c.jpg", v))) << v;

  put_back_all(3);
  EXPECT_EQ(read_file(a), "AAAA");
  EXPECT_EQ(read_file(b), "BB");
  EXPECT_EQ(read_file(bare), "C");
  // After the put-back, card(a, v) stats a at home again and finds the original cards, which
  // linking never removed.
  for (const auto& v : variants) EXPECT_EQ(read_file(card(a, v)), "card of a " + v) << "found again at home";
}

TEST_F(MovedCards, NoPreviewsFolderIsNoErrorAndMakesNone) {
  const fs::path a = photo("a.jpg", "AAAA");
  ASSERT_FALSE(fs::exists(previews()));
  auto r = trash({a});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->count, 1u);
  // Linking makes no previews folder when there was none.
  EXPECT_FALSE(fs::exists(previews()));
  put_back_all(1);
  EXPECT_EQ(read_file(a), "AAAA");
}

TEST_F(MovedCards, AChangedPhotoIsNotGivenItsFormerCard) {
  // A card named for the photo's former state is not the card of its state now.
  const fs::path a = photo("a.jpg", "AAAA");
  const std::string v = card_variant(card_box(1));
  write_file(card(a, v), "card");
  // Eight bytes instead of four change a's stat, so card(a, v) now names another file, as the next
  // assert confirms.
  write_file(a, "AAAAAAAA");
  ASSERT_FALSE(fs::exists(card(a, v)));
  ASSERT_TRUE(trash({a}));
  // The old card is not linked under the stored name either.
  EXPECT_FALSE(fs::exists(card(batch() / "0_a.jpg", v)));
}

}  // namespace
}  // namespace tavrek

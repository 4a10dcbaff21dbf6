// Photos whose names are not valid UTF-8 through the trash: named by the text
// the page has (U+FFFD for each ill-formed sequence), moved and put back under
// their own bytes, also when the name is too long to keep whole in the batch.
#include <gtest/gtest.h>

#include <algorithm>

#include "commands/test_app.h"
#include "info/exact_path.h"
#include "info/path_text.h"
#include "trash/batch_paths.h"
#include "trash/trash_list.h"
#include "trash/trash_photos.h"
#include "trash/trash_restore.h"

namespace tavrek {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TestApp;
using testing::write_file;

const std::string kFffd = "\xEF\xBF\xBD";

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().native());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(OddNames, LongNamesComeBackUnderTheirOwnBytesOrAreRefusedBeforeAnythingMoves) {
  struct Case {
    const char* what;
    std::size_t position;  // of the odd photo in the request
    std::string name;      // its bytes
    bool refused;          // "File name too long": the stored name cannot give the bytes back
  };
  const std::string a250(250, 'a');
  const Case cases[] = {
      {"255 bytes, the bad byte first", 0, "\xFF" + a250 + ".jpg", false},
      {"255 bytes, the bad byte in the middle, a long prefix", 12, std::string(120, 'b') + "\xE9" + std::string(130, 'c') + ".jpg", false},
      {"255 bytes, no extension", 1, "\xFE" + std::string(254, 'd'), false},
      {"a dot in the name and a truncated sequence", 3, "x.y\xE2\x82" + std::string(245, 'e') + ".jpeg", false},
      {"a real U+FFFD and a bad byte", 2, kFffd + "\xFF" + std::string(247, 'f') + ".jpg", false},
      {"a short odd name is stored whole", 10, "\xFF" "short.jpg", false},
      {"the bad byte where the name is cut", 0, std::string(249, 'g') + "\xFF" "h.jpg", true},
      {"the cut would split a U+FFFD of the name", 0, std::string(248, 'g') + kFffd + ".jpg", false},
      {"a bad byte and a real U+FFFD where the cut falls", 5, "\xFF" + std::string(246, 'i') + kFffd + ".jpg", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_LE(c.name.size(), 255u);
    TestApp t;
    const fs::path folder = t.dir / "photos";
    std::vector<std::string> paths;
    std::vector<fs::path> files;
    for (std::size_t i = 0; i <= c.position; ++i) {
      const fs::path p = folder / (i == c.position ? c.name : "IMG_" + std::to_string(i) + ".jpg");
      write_file(p, "photo " + std::to_string(i));
      files.push_back(p);
      paths.push_back(path_text(p));  // what the page sends
    }
    const auto before = names_in(folder);
    AppHandle app = t.app();
    auto moved = trash_photo_batch(app, t.state, paths);
    if (c.refused) {
      ASSERT_FALSE(moved);
      EXPECT_EQ(moved.error(), paths.back() + ": File name too long");
      EXPECT_EQ(names_in(folder), before) << "nothing moved";
      EXPECT_FALSE(fs::exists(t.trash())) << "nothing made for a refused request";
      continue;
    }
    ASSERT_TRUE(moved) << moved.error();
    EXPECT_TRUE(names_in(folder).empty());
    const auto batches = collect_trash_batches(t.trash());
    ASSERT_EQ(batches.size(), 1u);
    ASSERT_EQ(batches[0].photos.size(), paths.size());
    EXPECT_EQ(batches[0].photos.back().original, paths.back());
    EXPECT_EQ(batches[0].photos.back().name, repair_utf8(c.name));
    EXPECT_EQ(batches[0].photos.back().size, ("photo " + std::to_string(c.position)).size());

    auto back = undo_trash_batch(app, t.state, moved->batch_id);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, paths.size());
    EXPECT_EQ(names_in(folder), before) << "every photo under its own bytes, and nothing else";
    for (std::size_t i = 0; i < files.size(); ++i) EXPECT_EQ(read_file(files[i]), "photo " + std::to_string(i));
    EXPECT_FALSE(fs::exists(t.trash() / moved->batch_id));
  }
}

TEST(OddNames, OwnNameFromStored) {
  struct Case {
    std::string kept, text;
    std::optional<std::string> own;
  };
  const Case cases[] = {
      // kept whole
      {"\xFF" "a.jpg", kFffd + "a.jpg", "\xFF" "a.jpg"},
      {"plain.jpg", "plain.jpg", "plain.jpg"},
      // the middle before the extension was cut
      {"\xFF" "ab.jpg", kFffd + "abcd.jpg", "\xFF" "abcd.jpg"},
      {"a.b\xFF" "c.raw", "a.b" + kFffd + "cxyz.raw", "a.b\xFF" "cxyz.raw"},
      // the end was cut (no extension kept)
      {"\xFE" "ab", kFffd + "abcd", "\xFE" "abcd"},
      // what was cut held a U+FFFD, which may have stood for any bytes
      {"\xFF" "ab.jpg", kFffd + "ab" + kFffd + ".jpg", std::nullopt},
      // the kept bytes do not read as the text's start or end
      {"\xFF" "ab.jpg", kFffd + "xbcd.jpg", std::nullopt},
      {"\xFF" "ab.jpg", kFffd + "abcd.png", std::nullopt},
      // an extension that is not valid UTF-8 either
      {"\xFF" "ab.\xFE", kFffd + "abcd." + kFffd, "\xFF" "abcd.\xFE"},
      // nothing was cut, yet the text is longer
      {"", kFffd, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(own_name_from_stored(c.kept, c.text), c.own) << repair_utf8(c.kept) << " / " << c.text;
  }
}

TEST(OddNames, OneResolverAnswersEveryTextOfAFolder) {
  testing::TempDir dir;
  const std::string d = dir.path().native();
  write_file(dir / "p/b\xFF.jpg", "");
  write_file(dir / "p/b\xFE.jpg", "");            // reads as the one above
  write_file(dir / "p/c\xFF.jpg", "");
  write_file(dir / ("p/d" + kFffd + ".jpg"), "");  // a real U+FFFD...
  write_file(dir / "p/d\xFD.jpg", "");            // ...and a name that reads as it
  write_file(dir / ("p/e" + kFffd + ".jpg"), "");
  write_file(dir / "q\xFF/f\xFF.jpg", "");
  for (int i = 0; i < 500; ++i) write_file(dir / ("p/n\xE9" + std::to_string(i) + ".jpg"), "");
  PathTextResolver resolver;
  struct Case {
    std::string text;
    std::optional<std::string> resolved;  // none: ambiguous
  };
  std::vector<Case> cases = {
      {d + "/p/b" + kFffd + ".jpg", std::nullopt},
      {d + "/p/c" + kFffd + ".jpg", d + "/p/c\xFF.jpg"},
      {d + "/p/d" + kFffd + ".jpg", std::nullopt},
      {d + "/p/e" + kFffd + ".jpg", d + "/p/e" + kFffd + ".jpg"},
      {d + "/p/missing" + kFffd + ".jpg", d + "/p/missing" + kFffd + ".jpg"},
      {d + "/q" + kFffd + "/f" + kFffd + ".jpg", d + "/q\xFF/f\xFF.jpg"},
      {d + "/unreadable" + kFffd + "/g" + kFffd + ".jpg", d + "/unreadable" + kFffd + "/g" + kFffd + ".jpg"},
  };
  for (int i = 0; i < 500; ++i) cases.push_back({d + "/p/n" + kFffd + std::to_string(i) + ".jpg", d + "/p/n\xE9" + std::to_string(i) + ".jpg"});
  // Twice over, so that the second round answers from what the first read.
  for (int round = 0; round < 2; ++round) {
    for (const auto& c : cases) {
      const auto got = resolver.path(c.text);
      if (c.resolved) {
        EXPECT_EQ(got, *c.resolved) << c.text;
      } else {
        EXPECT_EQ(got, std::unexpected(std::string(kAmbiguousNameError))) << c.text;
      }
    }
  }
}

TEST(OddNames, ManyOldStyleNamesInOneFolderRoundTrip) {
  TestApp t;
  std::vector<std::string> paths;
  std::vector<fs::path> files;
  for (int i = 0; i < 2000; ++i) {
    const fs::path p = t.dir / "photos" / ("IMG_\xE9t\xE9_" + std::to_string(i) + ".jpg");
    write_file(p, std::to_string(i));
    files.push_back(p);
    paths.push_back(path_text(p));
  }
  AppHandle app = t.app();
  auto moved = trash_photo_batch(app, t.state, paths);
  ASSERT_TRUE(moved) << moved.error();
  auto listed = list_trash_batches(t.folders);
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 1u);
  ASSERT_EQ((*listed)[0].photos.size(), paths.size());
  std::uint64_t bytes = 0;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    EXPECT_EQ((*listed)[0].photos[i].original, paths[i]);
    bytes += std::to_string(i).size();
  }
  EXPECT_EQ((*listed)[0].bytes, bytes) << "every stored file found";
  auto back = undo_trash_batch(app, t.state, moved->batch_id);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, paths.size());
  for (std::size_t i = 0; i < files.size(); ++i) EXPECT_EQ(read_file(files[i]), std::to_string(i));
}

}  // namespace
}  // namespace tavrek

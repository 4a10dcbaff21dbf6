// Scans of folders that hold the program's own data, and of names that are not
// valid UTF-8: no trashed copy is listed as a photo, and no photo gets the
// content hash, cache entry, move or preview of another file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>

#include "commands/test_app.h"
#include "image/image_fixtures.h"
#include "info/exact_path.h"
#include "previews/previews.h"
#include "scan/run_scan.h"
#include "sha256/sha256.h"
#include "trash/trash_list.h"
#include "trash/trash_photos.h"
#include "trash/trash_restore.h"
#include "walk/own_folders.h"

namespace tavrek {
namespace {

namespace fs = std::filesystem;
using testing::quoted;
using testing::run_tool;
using testing::write_file;

using testing::fixed_clock;

class HostileScan : public testing::ImageTest {
 protected:
  std::vector<std::string> scanned_paths() {
    std::vector<std::string> out;
    for (const auto& r : t.state.lock()->records) out.push_back(r.photo.path);
    std::sort(out.begin(), out.end());
    return out;
  }
  testing::TestApp t;
};

TEST_F(HostileScan, TheDataFolderIsNeverWalkedAndAScanInsideItFails) {
  // The data folder lies below the scanned one, as ~/.local/share does below ~.
  const fs::path home = t.dir / "home";
  const fs::path data = home / ".local/share/com.quelvane.tavrek";
  t.folders = AppFolders{data, data};
  write_file(home / "Photos/x.jpg", "x");
  write_file(data / "trash/1700000000000/0_x.jpg", "x");
  write_file(data / "previews/abc.jpg", "p");
  AppHandle app = t.app();
  auto n = run_scan(app, home.native());
  ASSERT_TRUE(n) << n.error();
  EXPECT_EQ(scanned_paths(), std::vector<std::string>{(home / "Photos/x.jpg").native()});

  // Named through a link, the data folder is still the same folder; scanned by
  // itself, below itself or through a link into it, the scan fails at once.
  fs::create_directory_symlink(data, t.dir / "data-link");
  t.folders = AppFolders{t.dir / "data-link", t.dir / "data-link"};
  AppHandle linked = t.app();
  ASSERT_TRUE(run_scan(linked, home.native()));
  EXPECT_EQ(scanned_paths(), std::vector<std::string>{(home / "Photos/x.jpg").native()});
  fs::create_directory_symlink(data / "trash", home / "Photos/trash-link");
  for (const fs::path& inside : {data, data / "trash", data / "trash/1700000000000", home / "Photos/trash-link",
                                 t.dir / "data-link/previews"}) {
    const std::size_t events = t.emitter.events().size();
    auto r = run_scan(linked, inside.native());
    EXPECT_EQ(r, std::unexpected(std::string(kOwnFolderError))) << inside;
    EXPECT_EQ(t.emitter.events().size(), events) << inside;
  }
  // The refusal says nothing a page could take for a library or a stop.
  EXPECT_EQ(std::string(kOwnFolderError).find("library"), std::string::npos);
  EXPECT_EQ(std::string(kOwnFolderError).find("cancelled"), std::string::npos);
}

TEST(OwnFolders, OnlyFoldersThatExistAreKnownAndEachOnce) {
  testing::TempDir dir;
  fs::create_directories(dir / "a/b");
  EXPECT_TRUE(own_folder_ids(AppFolders{dir / "none", std::nullopt}).empty());
  const auto ids = own_folder_ids(AppFolders{dir / "a", dir / "a"});
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_TRUE(lies_in_own_folder((dir / "a/b").native(), ids));
  EXPECT_TRUE(lies_in_own_folder((dir / "a/b/..").native(), ids));
  EXPECT_FALSE(lies_in_own_folder(dir.path().native(), ids));
  EXPECT_FALSE(lies_in_own_folder((dir / "a/../none").native(), ids));
}

// caf\xe9 and caf\xef\xbf\xbd read the same once repaired: both become "caf�".
const std::string kLatin1 = "caf\xe9.bmp";
const std::string kLiteral = "caf\xef\xbf\xbd.bmp";

TEST_F(HostileScan, NamesThatReadTheSameKeepTheirOwnHashesAndCache) {
  const fs::path folder = t.dir / "photos";
  fs::create_directories(folder);
  // Two pictures of one length, mirror images of each other.
  run_tool("convert -size 32x32 gradient:black-white -rotate 90 BMP3:" + quoted(folder / kLiteral));
  run_tool("convert -size 32x32 gradient:black-white -rotate 270 BMP3:" + quoted(folder / "other.bmp"));
  ASSERT_EQ(fs::file_size(folder / kLiteral), fs::file_size(folder / "other.bmp"));
  // The first scan sees the valid name alone and caches it.
  AppHandle app = t.app();
  ASSERT_TRUE(run_scan(app, folder.native()));
  // Then the other picture arrives under the name that reads the same, with
  // the same time, so a cache keyed by text would take it for the cached one.
  fs::rename(folder / "other.bmp", folder / kLatin1);
  struct stat st;
  ASSERT_EQ(::stat((folder / kLiteral).c_str(), &st), 0);
  const timespec times[2] = {st.st_atim, st.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, (folder / kLatin1).c_str(), times, 0), 0);

  for (int scan = 0; scan < 2; ++scan) {
    ASSERT_TRUE(run_scan(app, folder.native()));
    const auto records = t.state.lock()->records;
    ASSERT_EQ(records.size(), 2u);
    std::set<std::string> shas;
    std::set<std::uint64_t> phashes;
    for (const auto& r : records) {
      EXPECT_EQ(r.photo.path, (folder / "caf\xef\xbf\xbd.bmp").native());
      ASSERT_TRUE(r.sha && r.phash);
      shas.insert(*r.sha);
      phashes.insert(*r.phash);
    }
    EXPECT_EQ(shas, (std::set<std::string>{*content_sha256(folder / kLatin1), *content_sha256(folder / kLiteral)}))
        << "scan " << scan;
    EXPECT_EQ(phashes.size(), 2u) << "scan " << scan;
  }
}

TEST_F(HostileScan, ATextNamesTheOneFileThatReadsAsItAndTwinsAreRefused) {
  const fs::path folder = t.dir / "photos";
  const std::string latin1 = "caf\xe9.nef", literal = "caf\xef\xbf\xbd.nef";
  const std::string text = (folder / literal).native();
  struct Case {
    bool latin1, literal;
    bool refused;
  };
  for (const Case c : {Case{true, true, true}, Case{true, false, false}, Case{false, true, false}}) {
    SCOPED_TRACE(std::to_string(c.latin1) + std::to_string(c.literal));
    fs::remove_all(folder);
    if (c.latin1) write_file(folder / latin1, "latin1");
    if (c.literal) write_file(folder / literal, "literal");
    t.state.lock()->records = {testing::photo_record(text)};
    AppHandle app = t.app();
    const auto preview = render_detail_preview(app, text);
    const auto moved = trash_photo_batch(app, t.state, {text}, fixed_clock);
    if (c.refused) {
      ASSERT_FALSE(moved);
      EXPECT_EQ(moved.error(), text + ": " + kAmbiguousNameError);
      ASSERT_FALSE(preview);
      EXPECT_EQ(preview.error(), kAmbiguousNameError);
      EXPECT_TRUE(fs::exists(folder / latin1) && fs::exists(folder / literal)) << "nothing moves";
      continue;
    }
    ASSERT_TRUE(moved) << moved.error();
    // The one file the text names is no RAW picture: the preview fails on it.
    ASSERT_FALSE(preview);
    EXPECT_NE(preview.error(), kAmbiguousNameError);
    EXPECT_FALSE(fs::exists(folder / latin1) || fs::exists(folder / literal));
    EXPECT_TRUE(t.state.lock()->records.empty()) << "the record went with the photo";

    // Listed by its text, put back under its own bytes.
    const auto batches = collect_trash_batches(t.trash());
    ASSERT_EQ(batches.size(), 1u);
    ASSERT_EQ(batches[0].photos.size(), 1u);
    EXPECT_EQ(batches[0].photos[0].original, text);
    EXPECT_EQ(batches[0].photos[0].size, 6u + (c.literal ? 1u : 0u));
    auto back = undo_trash_batch(app, t.state, moved->batch_id);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(testing::read_file(folder / (c.latin1 ? latin1 : literal)), c.latin1 ? "latin1" : "literal");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    EXPECT_FALSE(fs::exists(t.trash() / moved->batch_id));
    fs::remove_all(t.trash());
  }
}

TEST(ExactPath, ATextResolvesToTheOneNameThatReadsAsIt) {
  testing::TempDir dir;
  write_file(dir / "plain/a.jpg", "");
  write_file(dir / "plain/b\xef\xbf\xbd.jpg", "");
  write_file(dir / "alone/b\xff.jpg", "");
  write_file(dir / "twin/b\xff.jpg", "");
  write_file(dir / "twin/b\xfe.jpg", "");
  write_file(dir / "sub\xfe/c.jpg", "");
  write_file(dir / "sub\xef\xbf\xbd/c.jpg", "");
  write_file(dir / "deep\xfd/d\xfc.jpg", "");
  const std::string r = "\xef\xbf\xbd";
  struct Case {
    std::string text;
    std::optional<std::string> resolved;  // none: refused as ambiguous
  };
  const std::string d = dir.path().native();
  for (const Case& c : std::vector<Case>{
           {d + "/plain/a.jpg", d + "/plain/a.jpg"},
           {d + "/plain/missing.jpg", d + "/plain/missing.jpg"},
           {d + "/plain/b" + r + ".jpg", d + "/plain/b" + r + ".jpg"},
           {d + "/alone/b" + r + ".jpg", d + "/alone/b\xff.jpg"},
           {d + "/alone/x" + r + ".jpg", d + "/alone/x" + r + ".jpg"},
           {d + "/twin/b" + r + ".jpg", std::nullopt},
           {d + "/sub" + r + "/c.jpg", std::nullopt},
           {d + "/sub" + r + "/missing.jpg", std::nullopt},
           {d + "/deep" + r + "/d" + r + ".jpg", d + "/deep\xfd/d\xfc.jpg"},
       }) {
    const auto got = resolve_path_text(c.text);
    if (c.resolved) {
      EXPECT_EQ(got, *c.resolved) << c.text;
    } else {
      EXPECT_EQ(got, std::unexpected(std::string(kAmbiguousNameError))) << c.text;
    }
  }
}

}  // namespace
}  // namespace tavrek

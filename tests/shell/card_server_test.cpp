/*
 * Tests LifoWorkers, the serve_card function and CardServer. LifoWorkers must run the newest
 * posted job first, and on destruction it must drop jobs still queued while letting the running
 * one finish. The fixture allows only a photos folder in an AssetScope, keeps an outside folder it
 * must refuse, and points AppFolders::local at a folder whose previews subfolder receives cached
 * cards. card() calls serve_card and keeps the reply its callback gives, and the tests expect that
 * reply before serve_card returns. CardServer is then checked for answering on its own threads.
 */
#include "shell/card_server.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "image/image_fixtures.h"
#include "image/jpeg_codec.h"
#include "previews/previews.h"
#include "shell/lifo_workers.h"
#include "support/temp_dir.h"

namespace tavrek {
namespace {

namespace fs = std::filesystem;

TEST(LifoWorkers, TheNewestJobRunsFirstAndWaitingJobsAreDroppedAtTheEnd) {
  std::promise<void> release_first;
  std::shared_future<void> first_released = release_first.get_future().share();
  std::promise<void> first_started;
  std::vector<int> order;
  std::mutex m;
  {
    // There is one worker, so while the first job blocks on first_released the five later posts
    // can only queue, and the order they run in shows which job is picked next.
    LifoWorkers workers(1);
    workers.post([&] {
      first_started.set_value();
      first_released.wait();
    });
    // Waiting for the first job to start makes sure it was taken before the five are queued, so it
    // cannot be reordered among them.
    first_started.get_future().wait();
    for (int i = 1; i <= 5; ++i) {
      workers.post([&, i] {
        std::lock_guard lock(m);
        order.push_back(i);
      });
    }
    // Releasing the first job lets the queued five run. The loop below polls for up to about five
    // seconds before the block ends and the workers are destroyed.
    release_first.set_value();
    // Wait until the five have run.
    for (int spins = 0; spins < 5000; ++spins) {
      {
        std::lock_guard lock(m);
        if (order.size() == 5) break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  // Job 5 was posted last and runs first.
  EXPECT_EQ(order, (std::vector<int>{5, 4, 3, 2, 1}));

  // A job still waiting when the workers go never runs; the running one finishes.
  struct LetGo {
    std::promise<void>* p;
    LetGo(std::promise<void>* q) : p(q) {}
    // The move clears the source, so only the last holder sets the promise. Without this, the
    // moved-from temporary's destructor would set it early, and a second set_value on a
    // std::promise throws.
    LetGo(LetGo&& o) noexcept : p(std::exchange(o.p, nullptr)) {}
    // let_go is set when the guard dies, so the blocked running job is released exactly when the
    // queued job and its capture are destroyed, whether or not that job ran.
    ~LetGo() {
      if (p) p->set_value();
    }
  };
  std::promise<void> let_go, started;
  std::atomic<bool> waiting_ran = false, running_finished = false;
  {
    LifoWorkers workers(1);
    // The running job waits on go, so it can finish only once the queued job's guard is destroyed
    // unrun. The test relies on LifoWorkers doing that at destruction while it waits for the
    // running job.
    std::future<void> go = let_go.get_future();
    workers.post([&] {
      started.set_value();
      go.wait();
      running_finished = true;
    });
    started.get_future().wait();
    // This job is posted while the first one is blocked, so it is still waiting when the block
    // ends.
    workers.post([&, guard = LetGo(&let_go)] { waiting_ran = true; });
  }
  // running_finished holding here shows that the destructor waited for the running job before
  // returning.
  EXPECT_TRUE(running_finished);
  EXPECT_FALSE(waiting_ran);
}

class CardServerTest : public testing::ImageFilesTest {
 protected:
  // photos is the only allowed folder. outside exists to hold targets that the scope must refuse.
  void SetUp() override {
    fs::create_directories(photos());
    fs::create_directories(dir / "outside");
    folders_.local = dir / "local";
    scope_.allow(photos());
  }

  fs::path photos() const { return dir / "photos"; }
  fs::path previews() const { return dir / "local" / "previews"; }

  // The callback stores the reply, and the EXPECT checks it arrived before serve_card returned.
  // Otherwise a default AssetReply is returned, so the caller's checks fail instead of reading an
  // empty optional.
  AssetReply card(const fs::path& path, CardBox box = kBox) {
    std::optional<AssetReply> got;
    AssetDone done = [&](AssetReply r) { got = std::move(r); };
    serve_card(scope_, folders_, path.string(), box, done);
    EXPECT_TRUE(got.has_value());
    return got ? std::move(*got) : AssetReply{};
  }

  // The body the web view would read: the file from where its descriptor
  // stands, or the bytes.
  static std::vector<std::uint8_t> body(AssetReply& r) {
    if (!r.file) return r.bytes;
    // The buffer is one byte longer than length, so a file longer than the reply claims shows up
    // as an extra byte after the resize. The loop keeps reading because read may return fewer
    // bytes than asked.
    std::vector<std::uint8_t> out(r.length + 1);
    std::size_t have = 0;
    for (ssize_t n; (n = ::read(r.file.get(), out.data() + have, out.size() - have)) > 0;) have += n;
    out.resize(have);
    return out;
  }

  std::set<std::string> preview_files() const {
    std::set<std::string> names;
    std::error_code ec;
    // The error_code overload makes a missing previews folder give an empty set instead of
    // throwing.
    for (const auto& e : fs::directory_iterator(previews(), ec)) names.insert(e.path().filename().string());
    return names;
  }

  // The cache name comes from the photo's stat result and the box's variant, so it changes when
  // the photo's time or length changes.
  static std::string card_name(const fs::path& photo, CardBox box = kBox) {
    struct stat st {};
    EXPECT_EQ(::stat(photo.c_str(), &st), 0);
    return preview_file_name(photo, card_variant(box), st);
  }

  // This is the box every card request uses unless a test passes another.
  static constexpr CardBox kBox{240, 180};
  AppFolders folders_;
  AssetScope scope_;
};

TEST_F(CardServerTest, ACardIsMadeOnceKeptInThePreviewsAndFoundAgain) {
  const fs::path photo = photos() / "big photo #1.jpg";
  testing::write_bytes(photo, testing::jpeg_bytes(testing::pattern_picture(1800, 1200), 90));
  AssetReply first = card(photo);
  ASSERT_EQ(first.status, 200);
  EXPECT_EQ(first.content_type, "image/jpeg");
  const auto made = body(first);
  const auto header = read_jpeg_header(made);
  ASSERT_TRUE(header);
  // An 1800x1200 photo scaled to cover the 240x180 box keeps its 3:2 ratio at height 180, which
  // makes it 270 wide. The card therefore fills the box rather than fitting inside it.
  EXPECT_EQ(header->width, 270u);
  EXPECT_EQ(header->height, 180u);
  const std::string name = card_name(photo);
  // The variant name for kBox is "card-240x180", and the name built from the stat result matches
  // the two-argument form.
  EXPECT_EQ(name, preview_file_name(photo, "card-240x180"));
  EXPECT_EQ(preview_files(), std::set<std::string>{name});
  EXPECT_EQ(testing::read_file(previews() / name), std::string(made.begin(), made.end()));

  // Found again by name and served as it is, without a decode: what lies there
  // is what is sent.
  testing::write_file(previews() / name, "kept card");
  AssetReply again = card(photo);
  ASSERT_EQ(again.status, 200);
  EXPECT_EQ(again.content_type, "image/jpeg");
  const auto kept = body(again);
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "kept card");

  // Another scale factor has a card of its own.
  AssetReply twice = card(photo, card_box(2));
  ASSERT_EQ(twice.status, 200);
  const auto big = read_jpeg_header(body(twice));
  ASSERT_TRUE(big);
  EXPECT_EQ(big->height, 720u);
  EXPECT_EQ(preview_files().size(), 2u);

  // An edited photo (a new time, then also a new length) gets a new card; the old ones stay.
  const timespec later[2] = {{1700000000, 0}, {1700000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, photo.c_str(), later, 0), 0);
  AssetReply touched = card(photo);
  ASSERT_EQ(touched.status, 200);
  const auto remade = body(touched);
  EXPECT_TRUE(read_jpeg_header(remade));
  EXPECT_NE(card_name(photo), name);
  EXPECT_EQ(preview_files().size(), 3u);
  // The photo is rewritten at quality 70, which changes its length, and its time is then set back
  // to the same moment. Only the length now tells this version from the touched one, yet a fourth
  // card is still made.
  testing::write_bytes(photo, testing::jpeg_bytes(testing::pattern_picture(1800, 1200), 70));
  ASSERT_EQ(::utimensat(AT_FDCWD, photo.c_str(), later, 0), 0);
  AssetReply rewritten = card(photo);
  ASSERT_EQ(rewritten.status, 200);
  EXPECT_TRUE(read_jpeg_header(body(rewritten)));
  EXPECT_EQ(preview_files().size(), 4u);
  // Making a new card never removes the older ones.
  EXPECT_TRUE(preview_files().contains(name));
}

TEST_F(CardServerTest, APhotoWithoutACardIsServedAsTheFileItself) {
  const fs::path small = photos() / "small.jpg";
  testing::write_bytes(small, testing::jpeg_bytes(testing::pattern_picture(280, 210)));
  const fs::path avif = photos() / "photo.avif";
  testing::write_file(avif, std::string(4000, 'a'));
  const fs::path broken = photos() / "broken.png";
  testing::write_file(broken, "not a png at all");
  // There are three photos: a small JPEG, a .avif file holding only letters, and a .png that is
  // not a PNG. Each is expected back as the original file through a descriptor, with the content
  // type serve_asset_file gives.
  for (const fs::path& p : {small, avif, broken}) {
    AssetReply r = card(p);
    ASSERT_EQ(r.status, 200) << p;
    ASSERT_TRUE(r.file) << p;
    AssetReply plain = serve_asset_file(scope_, p.string());
    EXPECT_EQ(r.content_type, plain.content_type) << p;
    EXPECT_EQ(r.length, fs::file_size(p)) << p;
    const auto served = body(r);
    EXPECT_EQ(std::string(served.begin(), served.end()), testing::read_file(p)) << p;
  }
  // No card was cached for any of them.
  EXPECT_TRUE(preview_files().empty());
}

TEST_F(CardServerTest, TheScopeAnswersTheCardFormAsItAnswersTheFile) {
  testing::write_bytes(dir / "outside" / "secret.jpg", testing::jpeg_bytes(testing::pattern_picture(1800, 1200)));
  // link.jpg points at a file outside the allowed folder, and linkdir is a symlink to the outside
  // folder. folder.jpg is a directory that carries an image name.
  fs::create_symlink(dir / "outside" / "secret.jpg", photos() / "link.jpg");
  fs::create_symlink(dir / "outside", photos() / "linkdir");
  fs::create_directories(photos() / "folder.jpg");
  struct Case {
    fs::path path;
    int status;
  };
  // The card request and the plain file request must give the same status for each path: 403 where
  // something exists but is refused, 404 where nothing can be reached.
  const Case cases[] = {
      {dir / "outside" / "secret.jpg", 403},
      {photos() / "link.jpg", 403},
      {photos() / "linkdir" / "secret.jpg", 404},  // a link is no folder to go through
      {photos() / "missing.jpg", 404},
      {photos() / "nowhere" / "missing.jpg", 404},
      {photos() / "folder.jpg", 403},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(card(c.path).status, c.status) << c.path;
    EXPECT_EQ(serve_asset_file(scope_, c.path.string()).status, c.status) << c.path;
  }
  // Refused requests leave no card behind.
  EXPECT_TRUE(preview_files().empty());
}

TEST_F(CardServerTest, ACardThatCannotBeKeptIsServedFromMemory) {
  const fs::path photo = photos() / "p.jpg";
  testing::write_bytes(photo, testing::jpeg_bytes(testing::pattern_picture(1800, 1200)));
  // A folder holds the card's name, so no card can be written there.
  fs::create_directories(previews() / card_name(photo));
  // The photo is asked for twice because each request again finds no usable cached card. Both
  // times r.file stays empty and the encoded JPEG travels in bytes.
  for (int i = 0; i < 2; ++i) {
    AssetReply r = card(photo);
    ASSERT_EQ(r.status, 200);
    EXPECT_FALSE(r.file);
    EXPECT_TRUE(read_jpeg_header(r.bytes));
  }
  // No previews folder at all.
  testing::write_file(dir / "not-a-folder", "x");
  // local now names a regular file, so no previews folder can be made under it, and the card must
  // still be served.
  folders_.local = dir / "not-a-folder";
  AssetReply r = card(photo);
  ASSERT_EQ(r.status, 200);
  EXPECT_TRUE(read_jpeg_header(r.bytes));
  // previews() still names the first folder, so this count shows that no card landed there beside
  // the blocking folder.
  EXPECT_EQ(preview_files().size(), 1u);  // only the folder in the way
}

TEST_F(CardServerTest, TheServerAnswersOnItsOwnThreads) {
  std::vector<fs::path> paths;
  for (int i = 0; i < 6; ++i) {
    paths.push_back(photos() / ("p" + std::to_string(i) + ".jpg"));
    testing::write_bytes(paths.back(), testing::jpeg_bytes(testing::pattern_picture(1200 + 8 * i, 900)));
  }
  std::mutex m;
  std::vector<std::pair<std::thread::id, AssetReply>> answers;
  {
    // There are two worker threads. submit returns at once and each callback runs later on a
    // server thread, hence the mutex around answers.
    CardServer server(scope_, folders_, 2);
    for (const fs::path& p : paths) {
      server.submit(p.string(), kBox, [&](AssetReply r) {
        std::lock_guard lock(m);
        answers.emplace_back(std::this_thread::get_id(), std::move(r));
      });
    }
    // This polls for up to about ten seconds. Leaving the block destroys the server, after which
    // every answer is expected to be in.
    for (int spins = 0; spins < 10000; ++spins) {
      {
        std::lock_guard lock(m);
        if (answers.size() == paths.size()) break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  ASSERT_EQ(answers.size(), paths.size());
  for (auto& [thread, reply] : answers) {
    // No answer ran on the test's own thread.
    EXPECT_NE(thread, std::this_thread::get_id());
    EXPECT_EQ(reply.status, 200);
    EXPECT_TRUE(read_jpeg_header(body(reply)));
  }
  // Each of the six photos got its own cached card.
  EXPECT_EQ(preview_files().size(), paths.size());
}

}  // namespace
}  // namespace tavrek

// The clearing of copies that moves cut short leave beside a photo's home: only
// names of the very form our moves write, and only once no writer holds the
// copy's lock, whatever the pid in the name says.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "faults/fault_support.h"
#include "platform/unique_fd.h"
#include "support/small_mount.h"
#include "trash/file_ops.h"

namespace tavrek {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

TEST(StaleMoveCopies, OnlyOurOwnNamesWhoseLockIsFreeGo) {
  const std::string suffix = "0123456789abcdef";
  const std::string self = std::to_string(::getpid());
  const std::vector<std::string> stay = {
      ".tavrek-move-2024-06-beach.jpg",
      ".tavrek-move-2024-06-" + suffix + ".jpg",
      ".tavrek-move-12-34-0123456789abcde",     // a digit short
      ".tavrek-move-12-34-0123456789abcdef0",   // a digit long
      ".tavrek-move-12-34-0123456789ABCDEF",    // we write lower case
      ".tavrek-move-12-34-0123456789abcdeg",
      ".tavrek-move-012-34-" + suffix,          // no number of ours has a leading zero
      ".tavrek-move-12-034-" + suffix,
      ".tavrek-move-0-34-" + suffix,            // no process is 0
      ".tavrek-move-2147483648-34-" + suffix,   // nor past the largest pid
      ".tavrek-move--34-" + suffix,
      ".tavrek-move-12--" + suffix,
      ".tavrek-move-+12-34-" + suffix,
      ".tavrek-move-12-34-5-" + suffix,
      ".tavrek-move-12-34",
      ".tavrek-move-",
      ".tavrek-move-" + suffix,                 // an earlier build's copy: it held no lock to prove anything
      "x.tavrek-move-12-34-" + suffix,
      "tavrek-move-12-34-" + suffix,
      "IMG_0001.jpg",
  };
  const std::vector<std::string> go = {
      ".tavrek-move-12-34-" + suffix,
      ".tavrek-move-1-0-ffffffffffffffff",
      ".tavrek-move-2147483647-1-" + suffix,    // no such pid here: a writer in another pid namespace or machine
      ".tavrek-move-" + self + "-1-" + suffix,  // a running pid: still no lock, so no writer
  };
  testing::TempDir dir;
  for (const auto& n : stay) write_file(dir / n, "mine");
  for (const auto& n : go) write_file(dir / n, "half a copy");
  // Not files: never opened for a lock, never removed.
  const std::string folder = ".tavrek-move-5-6-" + suffix, link = ".tavrek-move-7-8-" + suffix,
                    fifo = ".tavrek-move-9-10-" + suffix;
  fs::create_directory(dir / folder);
  write_file(dir / "target.jpg", "target");
  fs::create_symlink(dir / "target.jpg", dir / link);
  ASSERT_EQ(::mkfifo((dir / fifo).c_str(), 0600), 0);
  // A live writer, whatever its pid: it holds the lock of its copy.
  const std::string live = ".tavrek-move-2147483646-1-" + suffix;
  write_file(dir / live, "being written");
  UniqueFd writer(::open((dir / live).c_str(), O_RDWR | O_CLOEXEC));
  ASSERT_TRUE(writer);
  ASSERT_EQ(::flock(writer.get(), LOCK_EX | LOCK_NB), 0);

  remove_stale_move_copies(dir.path());
  for (const auto& n : stay) EXPECT_EQ(read_file(dir / n), "mine") << n;
  for (const auto& n : go) EXPECT_FALSE(fs::exists(dir / n)) << n;
  EXPECT_TRUE(fs::is_directory(dir / folder));
  EXPECT_TRUE(fs::is_symlink(dir / link));
  EXPECT_EQ(read_file(dir / "target.jpg"), "target");
  EXPECT_EQ(fs::symlink_status(dir / fifo).type(), fs::file_type::fifo);
  EXPECT_EQ(read_file(dir / live), "being written") << "its writer holds the lock";

  // Once the writer is gone, its lock with it, the copy is stale.
  writer.reset();
  remove_stale_move_copies(dir.path());
  EXPECT_FALSE(fs::exists(dir / live));
}

// The writer keeps the lock of its copy until the copy has its final name: a
// clearing that comes in the last moment before the rename, while the pid in
// the copy's name means nothing here (the writer runs in a pid namespace of its
// own), leaves the copy alone and the move goes through.
TEST(StaleMoveCopies, AWriterInAnotherPidNamespaceKeepsItsCopyUntilItHasItsName) {
  if (!fs::exists(testing::bench_binary())) GTEST_SKIP() << "tavrek-bench is not built at " << testing::bench_binary();
  if (!testing::have("strace") || !testing::have("unshare")) GTEST_SKIP() << "strace or unshare is not installed";
  testing::SmallMount disk(16 << 20);
  if (!disk.mounted()) GTEST_SKIP() << "no tmpfs could be mounted here";
  if (testing::run_process({"unshare", "--pid", "--fork", "--mount-proc", "true"}, "").status != 0) {
    GTEST_SKIP() << "no pid namespace can be made here";
  }
  testing::TempDir dir;
  const fs::path photo = disk.path() / "IMG_1.jpg";
  const std::string bytes(200000, 'p');
  write_file(photo, bytes);
  // A time of its own, which the copy takes on just before its sync and rename.
  const struct timespec times[2] = {{978307200, 0}, {978307200, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, photo.c_str(), times, 0), 0);

  // The move's renames: its manifest, the photo (refused across disks), the
  // copy to its name, which waits three seconds.
  testing::RunningProcess move(
      {"strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=renameat2", "-e",
       "inject=renameat2:delay_enter=3000000:when=3", "unshare", "--pid", "--fork", "--mount-proc",
       testing::bench_binary(),
       "commands"},
      testing::command_line("trash_photos", {photo}),
      {{"XDG_DATA_HOME", (dir / "data").string()}, {"LSAN_OPTIONS", "detect_leaks=0"}});
  const fs::path trash = dir / "data" / "com.quelvane.tavrek" / "trash";
  std::optional<fs::path> copy;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!copy && !move.ended() && std::chrono::steady_clock::now() < deadline) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(trash, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      struct stat st;
      if (it->path().filename().string().starts_with(".tavrek-move-") && ::stat(it->path().c_str(), &st) == 0 &&
          st.st_mtim.tv_sec == times[1].tv_sec) {
        copy = it->path();
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(copy) << "the copy never appeared";
  // Past its sync, into the wait before the rename.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_FALSE(move.ended());
  remove_stale_move_copies(copy->parent_path());
  EXPECT_TRUE(fs::exists(*copy)) << "a copy whose writer holds its lock is not stale";

  const testing::ProcessResult r = move.finish();
  EXPECT_NE(r.out.find("\"ok\":{\"batch_id\""), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(photo));
  EXPECT_EQ(read_file(copy->parent_path() / "0_IMG_1.jpg"), bytes);
  EXPECT_FALSE(fs::exists(*copy));
}

}  // namespace
}  // namespace tavrek

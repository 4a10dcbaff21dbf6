// Faults met by the real command handler in `tavrek-bench commands`: a user
// without rights (setpriv), and kill -9 at many points of a 200-photo move and
// of its put-back, each followed by a census of the photos.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <expected>
#include <random>
#include <set>
#include <thread>

#include "faults/fault_support.h"
#include "json/json_writer.h"
#include "support/small_mount.h"
#include "support/unprivileged.h"

namespace tavrek {
namespace {

namespace fs = std::filesystem;
using testing::command_line;
using testing::have;
using testing::PhotoSet;
using testing::ProcessResult;
using testing::undo_line;

class BenchFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(testing::bench_binary())) GTEST_SKIP() << "tavrek-bench is not built at " << testing::bench_binary();
  }
  fs::path photos() const { return dir / "photos"; }
  fs::path trash() const { return dir / "data" / "com.quelvane.tavrek" / "trash"; }
  ProcessResult bench(const std::string& input, std::vector<std::string> prefix = {}) {
    prefix.push_back(testing::bench_binary());
    prefix.push_back("commands");
    return testing::run_process(prefix, input, env());
  }
  std::vector<std::pair<std::string, std::string>> env() const { return {{"XDG_DATA_HOME", (dir / "data").string()}}; }
  // `count` photos in ten folders, made afresh: the last round's photos and data are gone.
  PhotoSet fresh_photos(int count) {
    fs::remove_all(dir / "data");
    fs::remove_all(photos());
    return PhotoSet::make(photos(), count, 10);
  }
  // The photos of `set` moved to the trash by a run without faults: the id of
  // the one batch made, or what went wrong.
  std::expected<std::string, std::string> trashed(const PhotoSet& set) {
    const ProcessResult r = bench(command_line("trash_photos", set.paths));
    if (r.out.find("\"ok\"") == std::string::npos) return std::unexpected("the move failed: " + r.out);
    const auto batches = collect_trash_batches(trash());
    if (batches.size() != 1) return std::unexpected(std::to_string(batches.size()) + " batches, not 1");
    return batches[0].batch_id;
  }
  // Puts every listed batch back, with no fault, and tells what is still wrong.
  std::string restore_all(const PhotoSet& set) {
    std::string input;
    for (const auto& b : collect_trash_batches(trash())) input += undo_line(b.batch_id);
    const ProcessResult r = bench(input);
    std::string problems;
    if (r.out.find("\"err\"") != std::string::npos) problems += "put-back failed: " + r.out;
    problems += set.all_home();
    if (!collect_trash_batches(trash()).empty()) problems += "batches remain; ";
    return problems;
  }

  testing::TempDir dir;
};

TEST_F(BenchFaults, UserWithoutRightsGetsTheSystemTextAndKeepsEveryPhoto) {
  if (!have("setpriv")) GTEST_SKIP() << "setpriv is not installed";
  const PhotoSet set = PhotoSet::make(photos(), 3, 3);
  fs::create_directories(dir / "data");
  for (auto it = fs::recursive_directory_iterator(dir.path()); it != fs::recursive_directory_iterator(); ++it) {
    ::chown(it->path().c_str(), 65534, 65534);
  }
  ::chown(dir.path().c_str(), 65534, 65534);
  const std::vector<std::string> as_nobody = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};

  // A photo in a folder the user may not change: the move stops and rolls back.
  ::chmod((photos() / "d1").c_str(), 0555);
  ProcessResult r = bench(command_line("trash_photos", set.paths), as_nobody);
  EXPECT_EQ(r.out, "{\"cmd\":\"trash_photos\",\"err\":" +
                       json::string_literal(set.paths[1].string() + ": Permission denied") + "}\n");
  EXPECT_EQ(set.all_home(), "");
  EXPECT_TRUE(collect_trash_batches(trash()).empty());

  // A put-back that meets such a folder stops there; the first photo is home,
  // the others wait in the batch, and a later put-back finishes the job.
  ::chmod((photos() / "d1").c_str(), 0755);
  r = bench(command_line("trash_photos", set.paths), as_nobody);
  ASSERT_NE(r.out.find("\"ok\":{\"batch_id\""), std::string::npos) << r.out;
  const auto batches = collect_trash_batches(trash());
  ASSERT_EQ(batches.size(), 1u);
  ::chmod((photos() / "d1").c_str(), 0555);
  r = bench(undo_line(batches[0].batch_id), as_nobody);
  EXPECT_EQ(r.out, "{\"cmd\":\"undo_trash\",\"err\":\"Permission denied\"}\n");
  EXPECT_TRUE(fs::exists(set.paths[0]));
  EXPECT_FALSE(fs::exists(set.paths[1]));
  EXPECT_EQ(set.census(photos(), trash()), "");
  ::chmod((photos() / "d1").c_str(), 0755);
  r = bench(undo_line(batches[0].batch_id), as_nobody);
  EXPECT_EQ(r.out, "{\"cmd\":\"undo_trash\",\"ok\":2}\n") << "the two still in the batch came back";
  EXPECT_EQ(set.all_home(), "");
}

// A kill point: SIGKILL delivered by strace at the n-th call of one system call.
struct KillPoint {
  const char* syscall;
  int nth;
};

std::vector<std::string> killed_at(const KillPoint& k) {
  return {"strace", "-f", "-qq", "-o", "/dev/null", "-e", std::string("trace=") + k.syscall,
          "-e", std::string("inject=") + k.syscall + ":signal=SIGKILL:when=" + std::to_string(k.nth)};
}

constexpr int kPhotos = 200;

TEST_F(BenchFaults, KillDuringAMoveLosesNoPhoto) {
  if (!have("strace")) GTEST_SKIP() << "strace is not installed";
  const KillPoint points[] = {
      {"mkdir", 2},   {"openat", 1},    {"write", 1},     {"fsync", 1},      {"renameat2", 1}, {"renameat2", 2},
      {"renameat2", 3}, {"renameat2", 60}, {"renameat2", 133}, {"renameat2", 200}, {"renameat2", 201},
  };
  for (const auto& k : points) {
    SCOPED_TRACE(std::string(k.syscall) + " #" + std::to_string(k.nth));
    const PhotoSet set = fresh_photos(kPhotos);
    const ProcessResult r = bench(command_line("trash_photos", set.paths), killed_at(k));
    EXPECT_EQ(r.out.find("\"cmd\":\"trash_photos\""), std::string::npos) << "not killed: " << r.out;
    EXPECT_EQ(set.census(photos(), trash()), "");
    EXPECT_EQ(restore_all(set), "");
  }
}

TEST_F(BenchFaults, KillDuringAPutBackLosesNoPhoto) {
  if (!have("strace")) GTEST_SKIP() << "strace is not installed";
  const KillPoint points[] = {
      {"renameat2", 1}, {"renameat2", 2}, {"renameat2", 77}, {"renameat2", 199}, {"renameat2", 200},
      {"unlinkat", 1},  {"unlinkat", 2},
  };
  for (const auto& k : points) {
    SCOPED_TRACE(std::string(k.syscall) + " #" + std::to_string(k.nth));
    const PhotoSet set = fresh_photos(kPhotos);
    const auto batch = trashed(set);
    ASSERT_TRUE(batch) << batch.error();
    const ProcessResult r = bench(undo_line(*batch), killed_at(k));
    EXPECT_EQ(r.out.find("\"cmd\":\"undo_trash\""), std::string::npos) << "not killed: " << r.out;
    EXPECT_EQ(set.census(photos(), trash()), "");
    EXPECT_EQ(restore_all(set), "");
  }
}

// A put-back from a trash on another disk copies each photo home under a
// temporary name: a kill in the middle of it leaves that copy behind, and the
// next move into the folder removes it, so only the photos remain.
TEST_F(BenchFaults, KillDuringAPutBackAcrossDisksLeavesNoCopyBehind) {
  if (!have("strace")) GTEST_SKIP() << "strace is not installed";
  testing::SmallMount disk(64 << 20);
  if (!disk.mounted()) GTEST_SKIP() << "no tmpfs could be mounted here";
  const fs::path root = disk.path() / "photos";
  // Each photo's copy is synced before it takes its name, then the two
  // folders are: fsync 1, 4, ... 58 find a full copy under its temporary name.
  const KillPoint points[] = {{"fsync", 1}, {"fsync", 4}, {"fsync", 13}, {"fsync", 58}};
  for (const auto& k : points) {
    SCOPED_TRACE(std::string(k.syscall) + " #" + std::to_string(k.nth));
    fs::remove_all(dir / "data");
    fs::remove_all(root);
    const PhotoSet set = PhotoSet::make(root, 20, 2);
    const auto batch = trashed(set);
    ASSERT_TRUE(batch) << batch.error();
    const ProcessResult r = bench(undo_line(*batch), killed_at(k));
    EXPECT_EQ(r.out.find("\"cmd\":\"undo_trash\""), std::string::npos) << "not killed: " << r.out;
    std::size_t leftovers = 0;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
      leftovers += e.path().filename().string().starts_with(".tavrek-move-");
    }
    EXPECT_GT(leftovers, 0u) << "the kill came before any copy began";
    EXPECT_EQ(restore_all(set), "");
    std::vector<fs::path> found;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
      if (!e.is_directory()) found.push_back(e.path());
    }
    std::sort(found.begin(), found.end());
    std::vector<fs::path> want = set.paths;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(found, want) << "the folders hold exactly the photos";
  }
}

TEST_F(BenchFaults, KillWhileAStoppedPutBackRewritesItsManifestLosesNoPhoto) {
  if (!have("strace")) GTEST_SKIP() << "strace is not installed";
  // The put-back stops at a file standing where photo 100 lived and rewrites
  // the manifest: before its temporary file is synced, at the replacing rename,
  // after it.
  const KillPoint points[] = {{"fsync", 1}, {"rename", 1}, {"fsync", 2}};
  for (const auto& k : points) {
    SCOPED_TRACE(std::string(k.syscall) + " #" + std::to_string(k.nth));
    const PhotoSet set = fresh_photos(kPhotos);
    const auto batch = trashed(set);
    ASSERT_TRUE(batch) << batch.error();
    testing::write_file(set.paths[100], "in the way");
    const ProcessResult r = bench(undo_line(*batch), killed_at(k));
    EXPECT_EQ(r.out.find("\"cmd\":\"undo_trash\""), std::string::npos) << "not killed: " << r.out;
    EXPECT_EQ(set.census(photos(), trash()), "");
    fs::remove(set.paths[100]);
    EXPECT_EQ(restore_all(set), "");
  }
}

TEST_F(BenchFaults, KillDuringEmptyingLeavesEverySurvivorRestorable) {
  if (!have("strace")) GTEST_SKIP() << "strace is not installed";
  // The removals of one batch: 200 photos, the manifest, the folder.
  for (int nth : {1, 2, 100, 200, 201, 202}) {
    SCOPED_TRACE("unlinkat #" + std::to_string(nth));
    const PhotoSet set = fresh_photos(kPhotos);
    const auto batch = trashed(set);
    ASSERT_TRUE(batch) << batch.error();
    const ProcessResult r = bench("{\"cmd\":\"empty_trash\",\"args\":{}}\n", killed_at({"unlinkat", nth}));
    EXPECT_EQ(r.out.find("\"cmd\":\"empty_trash\""), std::string::npos) << "not killed: " << r.out;
    // Whatever was not deleted yet is in a listed batch, once.
    std::set<std::string> listed;
    for (const auto& b : collect_trash_batches(trash())) {
      for (const auto& p : b.photos) {
        if (fs::exists(p.stored_path)) listed.insert(testing::read_file(p.stored_path));
      }
    }
    std::size_t survivors = 0;
    for (auto it = fs::recursive_directory_iterator(trash()); it != fs::recursive_directory_iterator(); ++it) {
      const auto name = it->path().filename();
      if (!it->is_regular_file() || name == "manifest.json") continue;
      ++survivors;
      EXPECT_TRUE(listed.contains(testing::read_file(it->path()))) << "unreachable: " << it->path();
    }
    EXPECT_EQ(survivors, listed.size());
    // A put-back brings every survivor home and passes over the photos that
    // the interrupted emptying had already deleted.
    std::string undo;
    for (const auto& b : collect_trash_batches(trash())) undo += undo_line(b.batch_id);
    bench(undo);
    std::size_t home = 0;
    for (std::size_t i = 0; i < set.paths.size(); ++i) home += fs::exists(set.paths[i]) ? 1 : 0;
    EXPECT_EQ(home, survivors);
  }
}

// What lies in the trash folder's batch folders, manifests left out.
std::size_t stored_files(const fs::path& trash) {
  std::size_t n = 0;
  std::error_code ec;
  for (auto batch = fs::directory_iterator(trash, ec); !ec && batch != fs::directory_iterator(); batch.increment(ec)) {
    std::error_code inner;
    for (auto it = fs::directory_iterator(batch->path(), inner); !inner && it != fs::directory_iterator();
         it.increment(inner)) {
      if (it->path().filename() != "manifest.json") ++n;
    }
  }
  return n;
}

TEST_F(BenchFaults, MoveAndEmptyInTwoProcessesLoseNothing) {
  if (!have("strace")) GTEST_SKIP() << "strace is not installed";
  constexpr int kRacePhotos = 150;
  // Every rename of the mover slowed down, so that the emptying process can
  // arrive while the batch is half filled.
  const std::vector<std::string> slowed = {"strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=renameat2",
                                           "-e", "inject=renameat2:delay_exit=1000"};
  const std::string empty_line = "{\"cmd\":\"empty_trash\",\"args\":{}}\n";
  // A sanitizer build's leak check cannot run under ptrace; the mover ends normally there.
  auto mover_env = env();
  mover_env.emplace_back("LSAN_OPTIONS", "detect_leaks=0");
  for (int trial = 0; trial < 24; ++trial) {
    // The emptying starts with the move (every sixth trial), or once the move
    // has put this many photos into its batch.
    const int arrive_at = trial % 6 == 0 ? -1 : (trial * 37) % kRacePhotos;
    SCOPED_TRACE("trial " + std::to_string(trial) + ", emptying at " + std::to_string(arrive_at));
    const PhotoSet set = fresh_photos(kRacePhotos);
    std::vector<std::string> mover = slowed;
    mover.push_back(testing::bench_binary());
    mover.push_back("commands");
    const std::vector<std::string> emptier = {testing::bench_binary(), "commands"};

    ProcessResult moved, emptied;
    if (arrive_at < 0) {
      testing::RunningProcess a(mover, command_line("trash_photos", set.paths), mover_env);
      testing::RunningProcess b(emptier, empty_line, env());
      emptied = b.finish();
      moved = a.finish();
    } else {
      testing::RunningProcess a(mover, command_line("trash_photos", set.paths), mover_env);
      while (!a.ended() && stored_files(trash()) < static_cast<std::size_t>(arrive_at)) std::this_thread::yield();
      emptied = testing::run_process(emptier, empty_line, env());
      moved = a.finish();
    }

    EXPECT_NE(moved.out.find("\"ok\":{\"batch_id\""), std::string::npos) << moved.out;
    EXPECT_NE(moved.out.find("\"count\":150}"), std::string::npos) << moved.out;
    const bool before = emptied.out == "{\"cmd\":\"empty_trash\",\"ok\":0}\n";
    const bool after = emptied.out == "{\"cmd\":\"empty_trash\",\"ok\":150}\n";
    EXPECT_TRUE(before || after) << emptied.out;
    // The census: every photo is in a listed batch (emptied first) or gone with
    // the whole batch (emptied after); nothing anywhere else.
    if (after) {
      for (std::size_t i = 0; i < set.paths.size(); ++i) EXPECT_FALSE(fs::exists(set.paths[i])) << i;
      for (auto it = fs::directory_iterator(trash()); it != fs::directory_iterator(); ++it) {
        ADD_FAILURE() << "left in the trash: " << it->path();
      }
    } else {
      EXPECT_EQ(set.census(photos(), trash()), "");
      const auto batches = collect_trash_batches(trash());
      ASSERT_EQ(batches.size(), 1u);
      EXPECT_EQ(batches[0].photos.size(), static_cast<std::size_t>(kRacePhotos));
      EXPECT_EQ(stored_files(trash()), static_cast<std::size_t>(kRacePhotos));
    }
  }
}

TEST_F(BenchFaults, KillNineAtRandomMomentsOfMovesAndPutBacks) {
  std::mt19937 rng(4242);
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const PhotoSet set = fresh_photos(kPhotos);
    // A move, and in odd rounds its put-back too, in one process killed after a
    // random delay.
    std::string input = command_line("trash_photos", set.paths);
    if (round % 2) input += "{\"cmd\":\"list_trash\",\"args\":{}}\n";
    const int delay_us = static_cast<int>(rng() % 120000);
    testing::RunningProcess move({testing::bench_binary(), "commands"}, input, env());
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
    move.kill();
    move.finish();
    EXPECT_EQ(set.census(photos(), trash()), "");
    // Cut a put-back short as well, from the batch the move left.
    if (round % 2) {
      std::string undo;
      for (const auto& b : collect_trash_batches(trash())) undo += undo_line(b.batch_id);
      if (!undo.empty()) {
        testing::RunningProcess back({testing::bench_binary(), "commands"}, undo, env());
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 60000));
        back.kill();
        back.finish();
        EXPECT_EQ(set.census(photos(), trash()), "");
      }
    }
    EXPECT_EQ(restore_all(set), "");
  }
}

}  // namespace
}  // namespace tavrek

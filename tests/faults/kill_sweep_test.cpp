// Kill sweeps of the real commands in `tavrek-bench commands`: a move, a move
// that is rolled back and a put-back, each killed by strace at the 1st, 2nd, ...
// call of every system call that changes where a photo lies or makes that
// durable (fsync, rename, link, unlink), until a run goes through. After each
// kill every photo is at home or in a listed batch; a put-back of every listed
// batch then brings each one home exactly once, byte-exact, and an empty
// leaves nothing in the trash. One road per test: the copy road (photos on a
// tmpfs of their own, the trash on the disk: a copy, then the removal) and the
// link road (one disk whose no-replace rename answers EINVAL: a link, then the
// removal).
#include <gtest/gtest.h>

#include <algorithm>
#include <expected>
#include <functional>
#include <iostream>
#include <map>
#include <optional>

#include "faults/fault_support.h"
#include "support/small_mount.h"

namespace tavrek {
namespace {

namespace fs = std::filesystem;
using testing::command_line;
using testing::PhotoSet;
using testing::ProcessResult;
using testing::undo_line;

struct Road {
  bool photos_on_their_own_disk;
  // What strace does to every run besides the kill.
  std::vector<std::string> strace_faults;
  std::vector<std::string> trace;  // the syscalls those faults need traced
  std::vector<const char*> kill_at;
  // Calls every scenario makes on this road: a sweep that never killed at
  // them proves nothing.
  std::vector<const char*> always_met;
};

// Where the command under the sweep starts from, and its input line.
struct Scenario {
  const char* what;
  const char* cmd;
  // The input line, after any preparation, or what went wrong preparing.
  std::function<std::expected<std::string, std::string>(const PhotoSet&)> prepare;
};

class KillSweep : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(testing::bench_binary())) GTEST_SKIP() << "tavrek-bench is not built at " << testing::bench_binary();
    if (!testing::have("strace")) GTEST_SKIP() << "strace is not installed";
  }

  fs::path trash() const { return dir / "data" / "com.quelvane.tavrek" / "trash"; }
  std::vector<std::pair<std::string, std::string>> env() const {
    // A sanitizer build's leak check cannot run under ptrace.
    return {{"XDG_DATA_HOME", (dir / "data").string()}, {"LSAN_OPTIONS", "detect_leaks=0"}};
  }
  ProcessResult bench(const std::string& input, std::vector<std::string> prefix = {}) {
    prefix.push_back(testing::bench_binary());
    prefix.push_back("commands");
    return testing::run_process(prefix, input, env());
  }

  // What is wrong once every listed batch is put back and the trash emptied,
  // both without faults: every photo home exactly once and byte-exact, nothing
  // else beside them, nothing left in the trash.
  std::string after_put_back_and_empty(const PhotoSet& set, const fs::path& photos) {
    std::string input;
    for (const auto& b : collect_trash_batches(trash())) input += undo_line(b.batch_id);
    input += "{\"cmd\":\"empty_trash\",\"args\":{}}\n";
    const ProcessResult r = bench(input);
    std::string problems;
    if (r.out.find("\"err\"") != std::string::npos) problems += "failed: " + r.out;
    if (r.out.find("{\"cmd\":\"empty_trash\",\"ok\":0}") == std::string::npos) {
      problems += "the empty found photos: " + r.out;
    }
    problems += set.all_home();
    problems += set.census(photos, trash());
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(photos, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (!it->is_directory() && std::find(set.paths.begin(), set.paths.end(), it->path()) == set.paths.end()) {
        problems += "left beside the photos: " + it->path().string() + "; ";
      }
    }
    for (auto it = fs::directory_iterator(trash(), ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
      problems += "left in the trash: " + it->path().string() + "; ";
    }
    return problems;
  }

  // Sweeps every scenario on `road`; the kill points met, by scenario and syscall.
  void sweep(const Road& road) {
    std::optional<testing::SmallMount> disk;
    fs::path photos = dir / "photos";
    if (road.photos_on_their_own_disk) {
      disk.emplace(64 << 20);
      if (!disk->mounted()) GTEST_SKIP() << "no tmpfs could be mounted here";
      photos = disk->path() / "photos";
    }
    const Scenario scenarios[] = {
        {"a move", "trash_photos", [](const PhotoSet& s) { return command_line("trash_photos", s.paths); }},
        {"a move rolled back at a missing photo", "trash_photos",
         [&](const PhotoSet& s) {
           auto paths = s.paths;
           paths.push_back(photos / "d0" / "missing.jpg");
           return command_line("trash_photos", paths);
         }},
        {"a put-back", "undo_trash",
         [&](const PhotoSet& s) -> std::expected<std::string, std::string> {
           const ProcessResult r = bench(command_line("trash_photos", s.paths));
           const auto batches = collect_trash_batches(trash());
           if (r.out.find("\"ok\"") == std::string::npos || batches.size() != 1) return std::unexpected(r.out);
           return undo_line(batches[0].batch_id);
         }},
    };
    for (const auto& sc : scenarios) {
      std::map<std::string, int> kills;
      for (const char* syscall : road.kill_at) {
        for (int nth = 1;; ++nth) {
          SCOPED_TRACE(std::string(sc.what) + ", killed at " + syscall + " #" + std::to_string(nth));
          ASSERT_LT(nth, 200) << "the command never went through";
          fs::remove_all(dir / "data");
          fs::remove_all(photos);
          const PhotoSet set = PhotoSet::make(photos, 3, 2);
          const auto input = sc.prepare(set);
          ASSERT_TRUE(input) << "preparing failed: " << input.error();

          std::string trace = std::string("trace=") + syscall;
          for (const auto& t : road.trace) trace += "," + t;
          std::vector<std::string> prefix = {"strace", "-f", "-qq", "-o", "/dev/null", "-e", trace};
          prefix.insert(prefix.end(), road.strace_faults.begin(), road.strace_faults.end());
          prefix.push_back("-e");
          prefix.push_back(std::string("inject=") + syscall + ":signal=SIGKILL:when=" + std::to_string(nth));
          const ProcessResult r = bench(*input, prefix);
          const bool went_through = r.out.find(std::string("\"cmd\":\"") + sc.cmd + "\"") != std::string::npos;

          EXPECT_EQ(set.reachable(trash()), "");
          EXPECT_EQ(after_put_back_and_empty(set, photos), "");
          if (went_through) break;
          ++kills[syscall];
        }
      }
      int total = 0;
      std::string counts;
      for (const auto& [syscall, n] : kills) {
        total += n;
        counts += " " + syscall + ":" + std::to_string(n);
      }
      std::cout << sc.what << ": " << total << " kill points," << counts << "\n";
      for (const char* syscall : road.always_met) EXPECT_GT(kills[syscall], 0) << sc.what << ", " << syscall;
    }
  }

  testing::TempDir dir;
};

TEST_F(KillSweep, CopyRoad) {
  sweep({true, {}, {}, {"fsync", "rename", "renameat2", "link", "linkat", "unlink", "unlinkat"},
         {"fsync", "renameat2", "unlink"}});
}

// The kill at a renameat2 that answers EINVAL is the kill at the link that
// follows it (strace injects one fault per syscall).
TEST_F(KillSweep, LinkRoad) {
  sweep({false, {"-e", "inject=renameat2:error=EINVAL"}, {"renameat2"},
         {"fsync", "rename", "link", "linkat", "unlink", "unlinkat"}, {"link", "unlink"}});
}

// The first write of a move is its manifest's, to a temporary file: killed
// there, the move leaves a batch folder with only that file, which no listing
// shows and the next empty removes. (A sanitizer's runtime may write before the
// program does: the first write that finds a batch folder is the one.)
TEST_F(KillSweep, AMoveKilledAtItsFirstWriteLeavesNothingAfterTheNextEmpty) {
  std::optional<PhotoSet> set;
  for (int nth = 1;; ++nth) {
    ASSERT_LT(nth, 20) << "no write of the move found";
    fs::remove_all(dir / "data");
    fs::remove_all(dir / "photos");
    set = PhotoSet::make(dir / "photos", 3, 2);
    const ProcessResult r = bench(command_line("trash_photos", set->paths),
                                  {"strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=write", "-e",
                                   "inject=write:signal=SIGKILL:when=" + std::to_string(nth)});
    ASSERT_EQ(r.out, "") << "killed before it replied";
    std::error_code ec;
    if (!fs::is_empty(trash(), ec) && !ec) break;
  }
  EXPECT_EQ(set->all_home(), "");
  EXPECT_TRUE(collect_trash_batches(trash()).empty());
  std::vector<std::string> left;
  for (const auto& e : fs::recursive_directory_iterator(trash())) left.push_back(e.path().filename().string());
  ASSERT_EQ(left.size(), 2u) << "a batch folder and its temporary manifest";
  EXPECT_TRUE(left[0].starts_with(".manifest.json.tmp-") || left[1].starts_with(".manifest.json.tmp-"));

  EXPECT_EQ(bench("{\"cmd\":\"empty_trash\",\"args\":{}}\n").out, "{\"cmd\":\"empty_trash\",\"ok\":0}\n");
  EXPECT_TRUE(fs::is_empty(trash()));
  EXPECT_EQ(set->all_home(), "");
}

}  // namespace
}  // namespace tavrek

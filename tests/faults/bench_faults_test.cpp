// Faults met by the real command handler in `tavrek-bench commands`: a user
// without rights (setpriv), and kill -9 at many points of a 200-photo move and
// of its put-back, each followed by a census of the photos.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <random>
#include <set>
#include <thread>

#include "faults/fault_support.h"
#include "json/json_writer.h"
#include "support/unprivileged.h"

namespace tavrek {
namespace {

namespace fs = std::filesystem;
using testing::PhotoSet;
using testing::ProcessResult;

std::string command_line(std::string_view cmd, const std::vector<fs::path>& paths) {
  std::string out;
  json::Writer w(out);
  w.begin_object();
  w.key("cmd"); w.string(cmd);
  w.key("args");
  w.begin_object();
  w.key("paths");
  w.begin_array();
  for (const auto& p : paths) w.string(p.string());
  w.end_array();
  w.end_object();
  w.end_object();
  return out + "\n";
}

std::string undo_line(const std::string& id) {
  return "{\"cmd\":\"undo_trash\",\"args\":{\"batchId\":" + json::string_literal(id) + "}}\n";
}

bool have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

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
    return testing::run_process(prefix, input, {{"XDG_DATA_HOME", (dir / "data").string()}});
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
  EXPECT_EQ(r.out, "{\"cmd\":\"undo_trash\",\"ok\":3}\n");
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
    fs::remove_all(dir / "data");
    fs::remove_all(photos());
    const PhotoSet set = PhotoSet::make(photos(), kPhotos, 10);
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
    fs::remove_all(dir / "data");
    fs::remove_all(photos());
    const PhotoSet set = PhotoSet::make(photos(), kPhotos, 10);
    ASSERT_NE(bench(command_line("trash_photos", set.paths)).out.find("\"ok\""), std::string::npos);
    const auto batches = collect_trash_batches(trash());
    ASSERT_EQ(batches.size(), 1u);
    const ProcessResult r = bench(undo_line(batches[0].batch_id), killed_at(k));
    EXPECT_EQ(r.out.find("\"cmd\":\"undo_trash\""), std::string::npos) << "not killed: " << r.out;
    EXPECT_EQ(set.census(photos(), trash()), "");
    EXPECT_EQ(restore_all(set), "");
  }
}

TEST_F(BenchFaults, KillDuringEmptyingLeavesEverySurvivorRestorable) {
  if (!have("strace")) GTEST_SKIP() << "strace is not installed";
  // The removals of one batch: 200 photos, the manifest, the folder.
  for (int nth : {1, 2, 100, 200, 201, 202}) {
    SCOPED_TRACE("unlinkat #" + std::to_string(nth));
    fs::remove_all(dir / "data");
    fs::remove_all(photos());
    const PhotoSet set = PhotoSet::make(photos(), kPhotos, 10);
    ASSERT_NE(bench(command_line("trash_photos", set.paths)).out.find("\"ok\""), std::string::npos);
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
      if (!it->is_regular_file() || it->path().filename() == "manifest.json") continue;
      ++survivors;
      EXPECT_TRUE(listed.contains(testing::read_file(it->path()))) << "unreachable: " << it->path();
    }
    EXPECT_EQ(survivors, listed.size());
    // A put-back brings every survivor home before it meets the first photo
    // that the interrupted emptying had already deleted.
    std::string undo;
    for (const auto& b : collect_trash_batches(trash())) undo += undo_line(b.batch_id);
    bench(undo);
    std::size_t home = 0;
    for (std::size_t i = 0; i < set.paths.size(); ++i) home += fs::exists(set.paths[i]) ? 1 : 0;
    EXPECT_EQ(home, survivors);
  }
}

TEST_F(BenchFaults, KillNineAtRandomMomentsOfMovesAndPutBacks) {
  std::mt19937 rng(4242);
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    fs::remove_all(dir / "data");
    fs::remove_all(photos());
    const PhotoSet set = PhotoSet::make(photos(), kPhotos, 10);
    // A move, and in odd rounds its put-back too, in one process killed after a
    // random delay.
    std::string input = command_line("trash_photos", set.paths);
    if (round % 2) input += "{\"cmd\":\"list_trash\",\"args\":{}}\n";
    const int delay_us = static_cast<int>(rng() % 120000);
    std::thread killer;
    pid_t child = 0;
    int in[2], out[2];
    ASSERT_EQ(::pipe(in), 0);
    ASSERT_EQ(::pipe(out), 0);
    child = ::fork();
    if (child == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::close(in[1]);
      ::close(out[0]);
      ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
      ::execl(testing::bench_binary().c_str(), "tavrek-bench", "commands", nullptr);
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ASSERT_EQ(::write(in[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    ::close(in[1]);
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
    ::kill(child, SIGKILL);
    int status;
    ::waitpid(child, &status, 0);
    ::close(out[0]);
    EXPECT_EQ(set.census(photos(), trash()), "");
    // Cut a put-back short as well, from the batch the move left.
    if (round % 2) {
      std::string undo;
      for (const auto& b : collect_trash_batches(trash())) undo += undo_line(b.batch_id);
      if (!undo.empty()) {
        child = ::fork();
        if (child == 0) {
          const int devnull = ::open("/dev/null", O_WRONLY);
          ::dup2(devnull, 1);
          int p[2];
          if (::pipe(p) != 0) ::_exit(126);
          ::write(p[1], undo.data(), undo.size());
          ::close(p[1]);
          ::dup2(p[0], 0);
          ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
          ::execl(testing::bench_binary().c_str(), "tavrek-bench", "commands", nullptr);
          ::_exit(127);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 60000));
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        EXPECT_EQ(set.census(photos(), trash()), "");
      }
    }
    EXPECT_EQ(restore_all(set), "");
  }
}

}  // namespace
}  // namespace tavrek

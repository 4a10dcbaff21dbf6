// Trash moves on small tmpfs mounts, each in a mount namespace of its own.
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>

#include "commands/test_app.h"
#include "faults/fault_support.h"
#include "trash/trash_photos.h"
#include "trash/trash_restore.h"

namespace tavrek {
namespace {

namespace fs = std::filesystem;
using testing::TestApp;

constexpr const char* kNoMounts = "this machine allows no private mount namespace or tmpfs mount here";

// What is wrong with `p` compared to the file stat `want`, or empty.
std::string same_file(const fs::path& p, const struct stat& want, const std::string& bytes) {
  struct stat st;
  if (::stat(p.c_str(), &st) != 0) return p.string() + " missing; ";
  std::string out;
  if (testing::read_file(p) != bytes) out += p.string() + " bytes differ; ";
  if (st.st_mtim.tv_sec != want.st_mtim.tv_sec || st.st_mtim.tv_nsec != want.st_mtim.tv_nsec) {
    out += p.string() + " modification time differs; ";
  }
  if ((st.st_mode & 07777) != (want.st_mode & 07777)) out += p.string() + " mode differs; ";
  return out;
}

TEST(MountFaults, FullDiskFailsTheManifestAndEveryPhotoStaysHome) {
  if (!testing::mount_namespaces_allowed()) GTEST_SKIP() << kNoMounts;
  testing::TempDir dir;
  auto out = testing::run_in_mount_namespace([&]() -> std::string {
    const fs::path disk = dir / "disk";
    if (!testing::mount_tmpfs(disk, "256k")) return "SKIP";
    TestApp t;
    t.folders.roaming = disk / "roaming";
    const auto photos = testing::PhotoSet::make(disk / "photos", 3, 2);
    {
      // Fill every last block.
      std::FILE* f = std::fopen((disk / "filler").c_str(), "w");
      std::string block(4096, 'f');
      while (std::fwrite(block.data(), 1, block.size(), f) == block.size() && std::fflush(f) == 0) {
      }
      std::fclose(f);
    }
    AppHandle app = t.app();
    std::vector<std::string> paths;
    for (const auto& p : photos.paths) paths.push_back(p.string());
    auto r = trash_photo_batch(app, t.state, paths);
    std::string problems;
    if (r) problems += "the move succeeded on a full disk; ";
    else if (r.error() != "No space left on device") problems += "error text: " + r.error() + "; ";
    problems += photos.all_home();
    problems += photos.census(disk / "photos", t.trash());
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(t.trash(), ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      problems += "left in the trash: " + it->path().string() + "; ";
    }
    return problems;
  });
  if (out == "SKIP") GTEST_SKIP() << kNoMounts;
  ASSERT_TRUE(out) << "the child process failed";
  EXPECT_EQ(*out, "");
}

TEST(MountFaults, MoveBetweenTwoMountsKeepsBytesModeAndTime) {
  if (!testing::mount_namespaces_allowed()) GTEST_SKIP() << kNoMounts;
  testing::TempDir dir;
  auto out = testing::run_in_mount_namespace([&]() -> std::string {
    const fs::path a = dir / "a", b = dir / "b";
    if (!testing::mount_tmpfs(a, "8m") || !testing::mount_tmpfs(b, "8m")) return "SKIP";
    TestApp t;
    t.folders.roaming = b / "roaming";
    const fs::path photo = a / "photos" / "p.jpg";
    std::string bytes(300000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7919) >> 3);
    testing::write_file(photo, bytes);
    ::chmod(photo.c_str(), 0640);
    const struct timespec times[2] = {{1500000000, 123456789}, {1400000000, 987654321}};
    ::utimensat(AT_FDCWD, photo.c_str(), times, 0);
    struct stat want;
    ::stat(photo.c_str(), &want);

    AppHandle app = t.app();
    auto r = trash_photo_batch(app, t.state, {photo.string()});
    if (!r) return "move failed: " + r.error();
    std::string problems;
    if (fs::exists(photo)) problems += "the source is still there; ";
    const fs::path batch = t.trash() / r->batch_id;
    problems += same_file(batch / "0_p.jpg", want, bytes);
    std::size_t entries = 0;
    for (auto it = fs::directory_iterator(batch); it != fs::directory_iterator(); ++it) ++entries;
    if (entries != 2) problems += "the batch holds " + std::to_string(entries) + " entries, not 2; ";

    auto back = undo_trash_batch(app, t.state, r->batch_id);
    if (!back) return problems + "put-back failed: " + back.error();
    problems += same_file(photo, want, bytes);
    if (fs::exists(batch)) problems += "the batch folder remains; ";
    return problems;
  });
  if (out == "SKIP") GTEST_SKIP() << kNoMounts;
  ASSERT_TRUE(out) << "the child process failed";
  EXPECT_EQ(*out, "");
}

TEST(MountFaults, AcrossMountsASourceThatCannotBeRemovedRollsTheBatchBack) {
  if (!testing::mount_namespaces_allowed()) GTEST_SKIP() << kNoMounts;
  testing::TempDir dir;
  auto out = testing::run_in_mount_namespace([&]() -> std::string {
    const fs::path a = dir / "a", b = dir / "b";
    if (!testing::mount_tmpfs(a, "8m") || !testing::mount_tmpfs(b, "8m")) return "SKIP";
    const auto photos = testing::PhotoSet::make(a / "photos", 2, 2);
    // d1 may be read but not changed by the user the move runs as.
    fs::create_directories(b / "roaming");
    for (const fs::path& p : {a / "photos", a / "photos/d0", a / "photos/d1", b / "roaming"}) ::chown(p.c_str(), 65534, 65534);
    ::chown(photos.paths[0].c_str(), 65534, 65534);
    ::chmod((a / "photos/d1").c_str(), 0555);
    ::chmod(dir.path().c_str(), 0755);
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) return "SKIP";
    TestApp t;
    t.folders.roaming = b / "roaming";
    AppHandle app = t.app();
    auto r = trash_photo_batch(app, t.state, {photos.paths[0].string(), photos.paths[1].string()});
    std::string problems;
    if (r) return "the move succeeded";
    if (r.error() != photos.paths[1].string() + ": Permission denied") problems += "error text: " + r.error() + "; ";
    problems += photos.all_home();
    problems += photos.census(a / "photos", t.trash());
    if (!collect_trash_batches(t.trash()).empty()) problems += "a batch remains; ";
    return problems;
  });
  if (out == "SKIP") GTEST_SKIP() << kNoMounts;
  ASSERT_TRUE(out) << "the child process failed";
  EXPECT_EQ(*out, "");
}

}  // namespace
}  // namespace tavrek

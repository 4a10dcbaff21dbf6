// Trash moves on small tmpfs mounts, each in a mount namespace of its own.
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <map>

#include "commands/test_app.h"
#include "faults/fault_support.h"
#include "trash/trash_photos.h"
#include "trash/trash_restore.h"

namespace tavrek {
namespace {

namespace fs = std::filesystem;
using testing::TestApp;

// Runs photo moves to the trash and their put-backs across small tmpfs or ramfs mounts, each
// inside a child process with a private mount namespace, and reports what went wrong as text.
// Every child body returns a string of problems, where "" means all is well and "SKIP" means the
// mounts could not be made; a missing result means the child itself failed. The helpers compare a
// file's bytes, modification time, mode, owner and extended attributes with what was captured
// before the move. Each test calls trash_photo_batch, and some then undo_trash_batch, and checks
// both the stored copy and the photo once it is home again.
constexpr const char* kNoMounts = "this machine allows no private mount namespace or tmpfs mount here";

// What is wrong with `p` compared to the file stat `want`, or empty.
std::string same_file(const fs::path& p, const struct stat& want, const std::string& bytes) {
  struct stat st;
  if (::stat(p.c_str(), &st) != 0) return p.string() + " missing; ";
  std::string out;
  if (testing::read_file(p) != bytes) out += p.string() + " bytes differ; ";
  // Seconds and nanoseconds are both compared, so a copy that keeps only whole seconds of the
  // modification time is reported.
  if (st.st_mtim.tv_sec != want.st_mtim.tv_sec || st.st_mtim.tv_nsec != want.st_mtim.tv_nsec) {
    out += p.string() + " modification time differs; ";
  }
  // The mask 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type
  // bits, so only the access mode is compared.
  if ((st.st_mode & 07777) != (want.st_mode & 07777)) out += p.string() + " mode differs; ";
  return out;
}

using Attributes = std::map<std::string, std::string>;

// Every extended attribute of `p` (not following a link), by name.
Attributes attributes_of(const fs::path& p) {
  Attributes out;
  // The names come back as one NUL-separated list in this 64 KiB buffer. A result of zero or an
  // error both give an empty map, so a failed listing looks the same as a file with no attributes.
  std::string names(65536, '\0');
  const ssize_t n = ::llistxattr(p.c_str(), names.data(), names.size());
  if (n <= 0) return out;
  for (std::size_t at = 0; at < static_cast<std::size_t>(n);) {
    // Each name ends at its NUL, and at steps past it. For "user.a\0user.bb\0" with n = 15, the
    // first name is "user.a" and at becomes 7; the next is "user.bb" and at becomes 15, which ends
    // the loop.
    const std::string name(names.data() + at);
    at += name.size() + 1;
    std::string value(65536, '\0');
    const ssize_t v = ::lgetxattr(p.c_str(), name.c_str(), value.data(), value.size());
    // The value is cut to the v bytes actually returned, so an empty value maps to "" and binary
    // bytes survive. A failed read is stored as a marker, which makes the comparison fail visibly.
    out[name] = v < 0 ? "<unreadable>" : value.substr(0, static_cast<std::size_t>(v));
  }
  return out;
}

// "" when every attribute could be set, else which could not.
std::string set_attributes(const fs::path& p, const Attributes& attributes) {
  std::string problems;
  for (const auto& [name, value] : attributes) {
    // Flags 0 create or replace the attribute, and the l-variant sets it on a link itself rather
    // than its target. Every failure is collected so that set-up can report all of them at once.
    if (::lsetxattr(p.c_str(), name.c_str(), value.data(), value.size(), 0) != 0) {
      problems += "cannot set " + name + " on " + p.string() + ": " + std::strerror(errno) + "; ";
    }
  }
  return problems;
}

std::string describe(const Attributes& a) {
  std::string out = "{";
  // Only names and value sizes are printed, since values such as ACLs or user.binary hold raw
  // bytes.
  for (const auto& [name, value] : a) out += name + " (" + std::to_string(value.size()) + " bytes) ";
  return out + "}";
}

// A POSIX ACL as the kernel takes it in an extended attribute: a version, then
// (tag, permissions, id) triples in the kernel's order.
std::string acl_value(std::initializer_list<std::array<std::uint32_t, 3>> entries) {
  // Writes the low `bytes` bytes of v, least significant first. For example, put(out, 1234, 4)
  // appends 0xd2, 0x04, 0x00, 0x00.
  auto put = [](std::string& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
  };
  std::string out;
  // The 4-byte version 2 comes first, then 8 bytes per entry, so five entries make a 44-byte
  // value.
  put(out, 2, 4);
  for (const auto& [tag, perm, id] : entries) {
    put(out, tag, 2);
    put(out, perm, 2);
    put(out, id, 4);
  }
  return out;
}

// The id field for entries that name no particular user or group.
constexpr std::uint32_t kNoId = 0xffffffff;
// user::rwx, user:1234:rwx, group::r-x, mask::rwx, other::r-x
const std::string kWideDefaultAcl =
    acl_value({{0x01, 7, kNoId}, {0x02, 7, 1234}, {0x04, 5, kNoId}, {0x10, 7, kNoId}, {0x20, 5, kNoId}});

std::string same_owner(const fs::path& p, uid_t uid, gid_t gid) {
  struct stat st;
  // lstat checks the entry itself, not what a link points to.
  if (::lstat(p.c_str(), &st) != 0) return p.string() + " missing; ";
  if (st.st_uid != uid || st.st_gid != gid) {
    return p.string() + " owned by " + std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid) + "; ";
  }
  return "";
}

std::string same_attributes(const fs::path& p, const Attributes& want) {
  const Attributes got = attributes_of(p);
  return got == want ? "" : p.string() + " has " + describe(got) + ", not " + describe(want) + "; ";
}

// The problems `body` finds, run in a child process in a mount namespace of its
// own, with a fresh 8 MiB tmpfs at `a` and at `b` in the folder `dir`: a trash
// on one and photos on the other lie on two file systems, so moves between them
// take the copy road. "SKIP" when this machine allows no such mounts, none when
// the child failed.
std::optional<std::string> across_two_mounts(
    const std::function<std::string(const fs::path& dir, const fs::path& a, const fs::path& b)>& body) {
  // The check runs in the parent, before any child is started, so a machine without namespaces
  // skips cheaply.
  if (!testing::mount_namespaces_allowed()) return "SKIP";
  testing::TempDir dir;
  return testing::run_in_mount_namespace([&]() -> std::string {
    const fs::path a = dir / "a", b = dir / "b";
    // A failed mount inside the child also yields "SKIP", which the callers treat like missing
    // namespace support.
    if (!testing::mount_tmpfs(a, "8m") || !testing::mount_tmpfs(b, "8m")) return "SKIP";
    return body(dir.path(), a, b);
  });
}

TEST(MountFaults, FullDiskFailsTheManifestAndEveryPhotoStaysHome) {
  if (!testing::mount_namespaces_allowed()) GTEST_SKIP() << kNoMounts;
  testing::TempDir dir;
  auto out = testing::run_in_mount_namespace([&]() -> std::string {
    const fs::path disk = dir / "disk";
    // At 256k the tmpfs fills in a few dozen blocks, which keeps the filler loop short.
    if (!testing::mount_tmpfs(disk, "256k")) return "SKIP";
    TestApp t;
    // The trash is placed on the same full disk as the photos, so the move cannot take the copy
    // road, and its first write has nowhere to go.
    t.folders.roaming = disk / "roaming";
    const auto photos = testing::PhotoSet::make(disk / "photos", 3, 2);
    {
      // Fill every last block.
      std::FILE* f = std::fopen((disk / "filler").c_str(), "w");
      std::string block(4096, 'f');
      // Each block is flushed, so ENOSPC shows up in the loop as a short write or a failed flush,
      // rather than being held back until fclose.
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
    // Any entry at all left in the trash, even an empty batch folder, counts as a problem.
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
  const auto out = across_two_mounts([](const fs::path&, const fs::path& a, const fs::path& b) -> std::string {
    TestApp t;
    t.folders.roaming = b / "roaming";
    const fs::path photo = a / "photos" / "p.jpg";
    std::string bytes(300000, '\0');
    // The bytes follow a pattern that changes along the file, so a chunk that is dropped, repeated
    // or moved makes the copy differ.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7919) >> 3);
    testing::write_file(photo, bytes);
    ::chmod(photo.c_str(), 0640);
    // Access and modification times get distinct nanosecond values. want is read back afterwards,
    // so it holds exactly what the tmpfs stored.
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
    // The stored name is the photo's index in the batch, then an underscore, then its file name.
    problems += same_file(batch / "0_p.jpg", want, bytes);
    std::size_t entries = 0;
    for (auto it = fs::directory_iterator(batch); it != fs::directory_iterator(); ++it) ++entries;
    // The batch should hold the stored photo and exactly one other entry, and nothing left over
    // from the copy.
    if (entries != 2) problems += "the batch holds " + std::to_string(entries) + " entries, not 2; ";

    auto back = undo_trash_batch(app, t.state, r->batch_id);
    if (!back) return problems + "put-back failed: " + back.error();
    problems += same_file(photo, want, bytes);
    // The put-back must remove the batch folder once it is empty.
    if (fs::exists(batch)) problems += "the batch folder remains; ";
    return problems;
  });
  if (out == "SKIP") GTEST_SKIP() << kNoMounts;
  ASSERT_TRUE(out) << "the child process failed";
  EXPECT_EQ(*out, "");
}

// A photo swapped for a FIFO after the scan: the copy road must refuse it, not
// wait in its open for a writer that never comes (the move runs on the
// window's loop). The child is stopped by an alarm if the open blocks.
TEST(MountFaults, AcrossMountsAFifoInPlaceOfAPhotoIsRefusedAtOnce) {
  const auto out = across_two_mounts([](const fs::path&, const fs::path& a, const fs::path& b) -> std::string {
    TestApp t;
    t.folders.roaming = b / "roaming";
    const fs::path real = a / "photos" / "a.jpg";
    testing::write_file(real, std::string(1000, 'a'));
    const fs::path fifo = a / "photos" / "b.jpg";
    if (::mkfifo(fifo.c_str(), 0644) != 0) return "mkfifo failed";
    ::alarm(20);
    AppHandle app = t.app();
    auto r = trash_photo_batch(app, t.state, {real.string(), fifo.string()});
    ::alarm(0);
    std::string problems;
    if (r) problems += "the move of a FIFO succeeded; ";
    else if (r.error() != fifo.string() + ": Invalid argument") problems += "error text: " + r.error() + "; ";
    // a.jpg comes first in the batch, so it has already been moved when the FIFO is refused, and
    // the batch must be rolled back.
    if (testing::read_file(real) != std::string(1000, 'a')) problems += "the photo is not back home; ";
    struct stat st;
    if (::lstat(fifo.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode)) problems += "the FIFO is gone; ";
    // Only folders count here, because a batch folder left behind is what a rollback must not
    // leave.
    if (fs::exists(t.trash()))
      for (auto it = fs::directory_iterator(t.trash()); it != fs::directory_iterator(); ++it)
        if (it->is_directory()) problems += "a batch folder remains; ";
    return problems;
  });
  if (out == "SKIP") GTEST_SKIP() << kNoMounts;
  ASSERT_TRUE(out) << "the child process failed (or hung in the open of the FIFO)";
  EXPECT_EQ(*out, "");
}

TEST(MountFaults, MoveBetweenTwoMountsKeepsOwnerAndExtendedAttributes) {
  const auto out = across_two_mounts([](const fs::path&, const fs::path& a, const fs::path& b) -> std::string {
    TestApp t;
    t.folders.roaming = b / "roaming";
    struct Photo {
      fs::path path;
      uid_t uid;
      gid_t gid;
      mode_t mode;
      Attributes attributes;
    };
    // all.jpg carries user, trusted and security attributes and an access ACL. Setting the trusted
    // and security ones, and chown to other ids, needs the child's root privileges.
    const Photo photos[] = {
        {a / "photos" / "all.jpg", 1234, 5678, 0640,
         {{"user.test", "hello"},
          {"user.empty", ""},
          {"user.binary", std::string("\0\x01\xff", 3)},
          {"trusted.tavrek", "t"},
          {"security.tavrek", "s"},
          {"system.posix_acl_access",
           acl_value({{0x01, 6, kNoId}, {0x02, 4, 1234}, {0x04, 4, kNoId}, {0x10, 4, kNoId}, {0x20, 0, kNoId}})}}},
        // No ACL of its own: the one its copy inherits from the trash folder must go.
        {a / "photos" / "plain.jpg", 4321, 8765, 0604, {{"user.note", "n"}}},
    };
    std::string problems;
    std::vector<std::string> paths;
    std::vector<struct stat> want;
    std::vector<Attributes> want_attributes;
    for (const auto& p : photos) {
      // Each photo holds its own file name as content, so the two cannot be mistaken for each
      // other.
      testing::write_file(p.path, p.path.filename().string());
      ::chown(p.path.c_str(), p.uid, p.gid);
      ::chmod(p.path.c_str(), p.mode);
      problems += set_attributes(p.path, p.attributes);
      struct stat st;
      ::stat(p.path.c_str(), &st);
      want.push_back(st);
      // The mode and attributes are read only after everything is set, since writing an access ACL
      // also rewrites the group mode bits from its mask entry.
      want_attributes.push_back(attributes_of(p.path));
      paths.push_back(p.path.string());
    }
    // Folders whose new files inherit an ACL, on both roads.
    fs::create_directories(*t.folders.roaming);
    // Default ACLs on both the trash folder and the photos folder mean a new file in either place
    // inherits an ACL. plain.jpg, which has none, must still match its original set after the move
    // and after the put-back.
    problems += set_attributes(*t.folders.roaming, {{"system.posix_acl_default", kWideDefaultAcl}});
    problems += set_attributes(a / "photos", {{"system.posix_acl_default", kWideDefaultAcl}});
    if (!problems.empty()) return "set-up: " + problems;

    AppHandle app = t.app();
    auto r = trash_photo_batch(app, t.state, paths);
    if (!r) return "move failed: " + r.error();
    const fs::path batch = t.trash() / r->batch_id;
    for (std::size_t i = 0; i < std::size(photos); ++i) {
      // stored_name gives each photo's name inside the batch folder from its index and path.
      const fs::path stored = batch / stored_name(i, paths[i]);
      problems += same_file(stored, want[i], photos[i].path.filename().string());
      problems += same_owner(stored, photos[i].uid, photos[i].gid);
      problems += same_attributes(stored, want_attributes[i]);
    }
    auto back = undo_trash_batch(app, t.state, r->batch_id);
    if (!back) return problems + "put-back failed: " + back.error();
    for (std::size_t i = 0; i < std::size(photos); ++i) {
      problems += same_file(photos[i].path, want[i], photos[i].path.filename().string());
      problems += same_owner(photos[i].path, photos[i].uid, photos[i].gid);
      problems += same_attributes(photos[i].path, want_attributes[i]);
    }
    return problems;
  });
  if (out == "SKIP") GTEST_SKIP() << kNoMounts;
  ASSERT_TRUE(out) << "the child process failed";
  EXPECT_EQ(*out, "");
}

TEST(MountFaults, AcrossMountsAnAttributeTheTargetRefusesFailsTheMoveUnlessItHoldsNone) {
  if (!testing::mount_namespaces_allowed()) GTEST_SKIP() << kNoMounts;
  struct Case {
    const char* target;  // what the trash lies on
    const char* type;
    const char* options;
    Attributes attributes;
    const char* error;  // after the path and ": "; null when the move succeeds
  };
  // In the first case ramfs takes no attributes, and the move succeeds without them. In the
  // second, a tmpfs this small refuses the 60000-byte value, and the move must fail.
  const Case cases[] = {
      // ramfs keeps no extended attributes at all: they are passed over.
      {"ramfs", "ramfs", "", {{"user.test", "hello"}}, nullptr},
      // A tmpfs with room for only a few small attributes.
      {"tmpfs with little attribute room", "tmpfs", "size=1m,nr_inodes=32",
       {{"user.small", "s"}, {"user.big", std::string(60000, 'b')}}, "No space left on device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    testing::TempDir dir;
    auto out = testing::run_in_mount_namespace([&]() -> std::string {
      const fs::path a = dir / "a", b = dir / "b";
      fs::create_directories(b);
      // b gets the case's own file system type and options, while a stays an ordinary 8m tmpfs
      // holding the photos.
      if (!testing::mount_tmpfs(a, "8m") || ::mount(c.type, b.c_str(), c.type, 0, c.options) != 0) return "SKIP";
      TestApp t;
      t.folders.roaming = b / "roaming";
      const auto photos = testing::PhotoSet::make(a / "photos", 3, 1);
      // Only the second photo carries the attributes, so the photo before it has already been
      // moved when the failure comes, and it must be rolled back.
      const fs::path photo = photos.paths[1];
      std::string problems = set_attributes(photo, c.attributes);
      if (!problems.empty()) return "set-up: " + problems;
      const Attributes want = attributes_of(photo);
      std::vector<std::string> paths;
      for (const auto& p : photos.paths) paths.push_back(p.string());
      AppHandle app = t.app();
      auto r = trash_photo_batch(app, t.state, paths);
      // A null error means success is expected, and only the bytes and the removal of the source
      // are checked.
      if (!c.error) {
        if (!r) return "move failed: " + r.error();
        const fs::path stored = t.trash() / r->batch_id / stored_name(1, photo.string());
        if (testing::read_file(stored) != photos.contents[1]) problems += "stored bytes differ; ";
        if (fs::exists(photo)) problems += "the source is still there; ";
        return problems;
      }
      if (r) return "the move succeeded";
      // The error must name the photo whose attribute the target refused.
      if (r.error() != photo.string() + ": " + c.error) problems += "error text: " + r.error() + "; ";
      problems += photos.all_home();
      // After the rollback the source must still hold every attribute it had before the move.
      problems += same_attributes(photo, want);
      problems += photos.census(a / "photos", t.trash());
      if (!collect_trash_batches(t.trash()).empty()) problems += "a batch remains; ";
      return problems;
    });
    if (out == "SKIP") GTEST_SKIP() << kNoMounts;
    ASSERT_TRUE(out) << "the child process failed";
    EXPECT_EQ(*out, "");
  }
}

TEST(MountFaults, AcrossMountsAnOrdinaryUserKeepsWhatItMayAndMovesTheRest) {
  const auto out = across_two_mounts([](const fs::path& dir, const fs::path& a, const fs::path& b) -> std::string {
    // Root's photo, readable by all, in a folder the user owns: the user may
    // move it but cannot give its copy to root, nor set a security label.
    const fs::path photo = a / "photos" / "p.jpg";
    testing::write_file(photo, "root's photo");
    ::chmod(photo.c_str(), 0644);
    std::string problems = set_attributes(photo, {{"user.keep", "k"}, {"security.tavrek", "s"}});
    fs::create_directories(b / "roaming");
    // 65534 owns both folders, so after the switch the user may create entries in the trash and
    // remove the photo from its folder.
    for (const fs::path& p : {a / "photos", b / "roaming"}) ::chown(p.c_str(), 65534, 65534);
    ::chmod(dir.c_str(), 0755);
    if (!problems.empty()) return "set-up: " + problems;
    // Supplementary groups and the gid are dropped before the uid, since after setuid the process
    // could no longer change them. Any failure skips the case.
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) return "SKIP";
    TestApp t;
    t.folders.roaming = b / "roaming";
    AppHandle app = t.app();
    auto r = trash_photo_batch(app, t.state, {photo.string()});
    if (!r) return "move failed: " + r.error();
    // Only user.keep can come along. The security label is dropped, and the copy is owned by the
    // user, not by root.
    const Attributes carried = {{"user.keep", "k"}};
    const fs::path stored = t.trash() / r->batch_id / "0_p.jpg";
    problems += same_owner(stored, 65534, 65534);
    problems += same_attributes(stored, carried);
    auto back = undo_trash_batch(app, t.state, r->batch_id);
    if (!back) return problems + "put-back failed: " + back.error();
    if (testing::read_file(photo) != "root's photo") problems += "not home; ";
    // After the put-back, the photo at home holds only the attribute that came along.
    problems += same_attributes(photo, carried);
    return problems;
  });
  if (out == "SKIP") GTEST_SKIP() << kNoMounts;
  ASSERT_TRUE(out) << "the child process failed";
  EXPECT_EQ(*out, "");
}

TEST(MountFaults, AcrossMountsASourceThatCannotBeRemovedRollsTheBatchBack) {
  const auto out = across_two_mounts([](const fs::path& dir, const fs::path& a, const fs::path& b) -> std::string {
    const auto photos = testing::PhotoSet::make(a / "photos", 2, 2);
    // d1 may be read but not changed by the user the move runs as.
    fs::create_directories(b / "roaming");
    // Every folder belongs to the user, and so does the first photo. d1 is then made 0555, so
    // nothing inside it can be removed.
    for (const fs::path& p : {a / "photos", a / "photos/d0", a / "photos/d1", b / "roaming"}) ::chown(p.c_str(), 65534, 65534);
    ::chown(photos.paths[0].c_str(), 65534, 65534);
    ::chmod((a / "photos/d1").c_str(), 0555);
    ::chmod(dir.c_str(), 0755);
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) return "SKIP";
    TestApp t;
    t.folders.roaming = b / "roaming";
    AppHandle app = t.app();
    // The first photo is copied and its source removed. The second is copied, but its source
    // cannot be unlinked, so the whole batch must be undone.
    auto r = trash_photo_batch(app, t.state, {photos.paths[0].string(), photos.paths[1].string()});
    std::string problems;
    if (r) return "the move succeeded";
    // The error must name the second photo with EACCES's message.
    if (r.error() != photos.paths[1].string() + ": Permission denied") problems += "error text: " + r.error() + "; ";
    problems += photos.all_home();
    problems += photos.census(a / "photos", t.trash());
    // After the rollback no batch may remain listed in the trash.
    if (!collect_trash_batches(t.trash()).empty()) problems += "a batch remains; ";
    return problems;
  });
  if (out == "SKIP") GTEST_SKIP() << kNoMounts;
  ASSERT_TRUE(out) << "the child process failed";
  EXPECT_EQ(*out, "");
}

}  // namespace
}  // namespace tavrek

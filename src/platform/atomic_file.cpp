/*
 * Writes a file so that its name shows either the old content or the whole new one. The bytes go
 * to a uniquely named temporary file beside the target and are flushed and closed. The file is
 * then renamed over the target, or moved only where no file is. The temporary names end in ".tmp-"
 * plus six characters, which is the pattern is_temporary_file_name recognises, so
 * remove_stale_temporary_files can find the ones a killed process left.
 */
#include "platform/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "image/file_bytes.h"
#include "platform/unique_fd.h"

namespace tavrek {
namespace {

constexpr std::string_view kTempMark = ".tmp-";
constexpr std::size_t kTempSuffix = 6;  // mkostemp's XXXXXX

bool write_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return true;
}

// Gives `tmp` the name `target` unless something is there already: renameat2's
// no-replace move, or, on file systems without it, a hard link (which never
// replaces either) and the temporary name removed.
int move_without_replacing(const char* tmp, const char* target) {
  if (::renameat2(AT_FDCWD, tmp, AT_FDCWD, target, RENAME_NOREPLACE) == 0) return 0;
  // EINVAL or ENOSYS means the no-replace flag itself is unsupported; any other error, EEXIST
  // included, is the answer.
  if (errno != EINVAL && errno != ENOSYS) return errno;
  if (::link(tmp, target) != 0) return errno;
  ::unlink(tmp);
  return 0;
}

}  // namespace

bool is_temporary_file_name(std::string_view name) {
  // "a.tmp-Qx9Lz2" is the shortest match at 12 characters; ".tmp-Qx9Lz2" is refused, having no
  // target name before the mark.
  if (name.size() < kTempMark.size() + kTempSuffix + 1) return false;
  return name.substr(name.size() - kTempSuffix - kTempMark.size(), kTempMark.size()) == kTempMark;
}

std::expected<void, std::string> write_file_whole(const std::filesystem::path& target,
                                                  std::span<const std::uint8_t> bytes, ExistingTarget existing) {
  std::string tmp = target.native() + std::string(kTempMark) + std::string(kTempSuffix, 'X');
  UniqueFd fd(::mkostemp(tmp.data(), O_CLOEXEC));
  if (!fd) return std::unexpected(system_error_text(errno));
  const auto fail = [&](int error) {
    ::unlink(tmp.c_str());
    return std::unexpected(system_error_text(error));
  };
  // mkostemp makes the file readable by its owner only; the target gets the usual mode.
  if (::fchmod(fd.get(), 0644) != 0) return fail(errno);
  // The fsync comes before any rename, so the target's name never points at data that is still
  // only in memory.
  if (!write_all(fd.get(), bytes) || ::fsync(fd.get()) != 0) return fail(errno);
  if (fd.reset() != 0) return fail(errno);
  if (existing == ExistingTarget::replace) {
    if (::rename(tmp.c_str(), target.c_str()) != 0) return fail(errno);
    return {};
  }
  const int e = move_without_replacing(tmp.c_str(), target.c_str());
  if (e == EEXIST) {
    ::unlink(tmp.c_str());
    return {};
  }
  if (e != 0) return fail(e);
  return {};
}

void remove_stale_temporary_files(const std::filesystem::path& dir, std::chrono::seconds age) {
  const UniqueFd dfd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dfd) return;
  // fdopendir takes over the descriptor it is given and closedir closes it, so it gets a duplicate
  // while dfd stays open for fstatat and unlinkat.
  const int listed = ::dup(dfd.get());
  if (listed < 0) return;
  DIR* d = ::fdopendir(listed);
  if (!d) {
    ::close(listed);
    return;
  }
  const std::time_t now = std::time(nullptr);
  while (const dirent* e = ::readdir(d)) {
    if (!is_temporary_file_name(e->d_name)) continue;
    struct stat st {};
    if (::fstatat(dfd.get(), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    // Strictly older: with age 3600, a file modified 3601 seconds ago goes, and one modified 3600
    // seconds ago stays.
    if (now - st.st_mtim.tv_sec > age.count()) ::unlinkat(dfd.get(), e->d_name, 0);
  }
  ::closedir(d);
}

}  // namespace tavrek

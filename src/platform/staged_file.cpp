/*
 * Writes a new file version under a temporary name beside its target and holds that name in a
 * StagedFile. commit then renames it over the target, commit_unless_present moves it only where no
 * file is, and the destructor or discard removes it. write_file_whole runs both steps at once.
 * is_temporary_file_name and remove_stale_temporary_files recognise and clear the ".tmp-" plus six
 * characters names that a killed process leaves. An empty temp_ marks a spent StagedFile, and each
 * path that ends its life clears it.
 */
#include "platform/staged_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <utility>

#include "image/file_bytes.h"
#include "platform/rename_no_replace.h"
#include "platform/unique_fd.h"

namespace tavrek {
namespace {

constexpr std::string_view kTempMark = ".tmp-";
constexpr std::size_t kTempSuffix = 6;  // mkostemp's XXXXXX

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Gives `tmp` the name `target` unless something is there already; 0 or the errno.
int move_without_replacing(const char* tmp, const char* target) {
  return rename_no_replace(tmp, target) == 0 ? 0 : errno;
}

}  // namespace

std::expected<StagedFile, int> StagedFile::write(const std::filesystem::path& target, std::string_view bytes,
                                                 mode_t mode) {
  std::string tmp = target.native() + std::string(kTempMark) + std::string(kTempSuffix, 'X');
  UniqueFd fd(::mkostemp(tmp.data(), O_CLOEXEC));
  if (!fd) return std::unexpected(errno);
  // mkostemp makes the file readable by its owner only.
  bool written = mode == 0600 || ::fchmod(fd.get(), mode) == 0;
  written = written && write_all(fd.get(), bytes) && ::fsync(fd.get()) == 0;
  // errno is taken right after the chain, so it holds the failing step's error; when every step
  // succeeded it goes unused.
  int error = errno;
  // A close error counts only when every earlier step succeeded, so the first failure's errno is
  // the one reported.
  if (fd.reset() != 0 && written) {
    written = false;
    error = errno;
  }
  if (!written) {
    ::unlink(tmp.c_str());
    return std::unexpected(error);
  }
  return StagedFile(target, std::move(tmp));
}

StagedFile::StagedFile(std::filesystem::path target, std::filesystem::path temp)
    : target_(std::move(target)), temp_(std::move(temp)) {}

// Emptying the source's temp_ stops its destructor from removing the file now owned here.
StagedFile::StagedFile(StagedFile&& o) noexcept : target_(std::move(o.target_)), temp_(std::exchange(o.temp_, {})) {}

StagedFile& StagedFile::operator=(StagedFile&& o) noexcept {
  if (this != &o) {
    // Any file this object still stages is removed before the other's is taken over.
    discard();
    target_ = std::move(o.target_);
    temp_ = std::exchange(o.temp_, {});
  }
  return *this;
}

StagedFile::~StagedFile() { discard(); }

bool StagedFile::commit() {
  if (temp_.empty()) return false;
  if (::rename(temp_.c_str(), target_.c_str()) != 0) {
    // discard's unlink may change errno, so the rename's error is saved and restored for the
    // caller.
    const int error = errno;
    discard();
    errno = error;
    return false;
  }
  temp_.clear();
  return true;
}

int StagedFile::commit_unless_present() {
  if (temp_.empty()) return EINVAL;
  const int error = move_without_replacing(temp_.c_str(), target_.c_str());
  // Moved, or a file was there first: either way the temporary name goes.
  if (error == 0) {
    temp_.clear();
    return 0;
  }
  discard();
  // EEXIST means the target was there first and is kept, which the caller counts as success.
  return error == EEXIST ? 0 : error;
}

void StagedFile::discard() {
  if (!temp_.empty()) ::unlink(std::exchange(temp_, {}).c_str());
}

std::expected<void, std::string> write_file_whole(const std::filesystem::path& target,
                                                  std::span<const std::uint8_t> bytes, ExistingTarget existing) {
  // A view over the same bytes, with no copy.
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  auto staged = StagedFile::write(target, text, 0644);
  if (!staged) return std::unexpected(system_error_text(staged.error()));
  if (existing == ExistingTarget::replace) {
    if (!staged->commit()) return std::unexpected(system_error_text(errno));
    return {};
  }
  if (const int error = staged->commit_unless_present()) return std::unexpected(system_error_text(error));
  return {};
}

bool is_temporary_file_name(std::string_view name) {
  if (name.size() < kTempMark.size() + kTempSuffix + 1) return false;
  return name.substr(name.size() - kTempSuffix - kTempMark.size(), kTempMark.size()) == kTempMark;
}

void remove_stale_temporary_files(const std::filesystem::path& dir, std::chrono::seconds age) {
  const UniqueFd dfd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dfd) return;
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
    if (now - st.st_mtim.tv_sec > age.count()) ::unlinkat(dfd.get(), e->d_name, 0);
  }
  ::closedir(d);
}

}  // namespace tavrek

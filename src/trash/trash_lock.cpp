#include "trash/trash_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <system_error>

namespace tavrek {

std::expected<TrashLock, int> lock_trash(const std::filesystem::path& trash, bool create_folder) {
  const auto data = trash.parent_path();
  if (create_folder) {
    std::error_code ec;
    std::filesystem::create_directories(data, ec);
    if (ec) return std::unexpected(ec.value());
  } else {
    // No trash yet: nothing to lock, and nothing is made for a look.
    struct stat st;
    if (::stat(trash.c_str(), &st) != 0) return std::unexpected(errno);
    if (!S_ISDIR(st.st_mode)) return std::unexpected(ENOTDIR);
  }
  const auto path = data / kTrashLockName;
  // Never through a link: the lock must be this folder's own file.
  int fd;
  do fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  while (fd < 0 && errno == EINTR);
  if (fd < 0 && (errno == EACCES || errno == EROFS)) {
    const int create_error = errno;
    do fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    // No lock file to share: the folder exists, so its refusal is the answer.
    if (fd < 0 && errno == ENOENT) errno = create_error;
  }
  if (fd < 0) return std::unexpected(errno);
  UniqueFd owned(fd);
  int r;
  do r = ::flock(owned.get(), LOCK_EX);
  while (r != 0 && errno == EINTR);
  if (r != 0) return std::unexpected(errno);
  if (create_folder) {
    std::error_code ec;
    std::filesystem::create_directories(trash, ec);
    if (ec) return std::unexpected(ec.value());
  }
  return TrashLock(std::move(owned));
}

}  // namespace tavrek

#include "platform/photo_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace tavrek {

std::expected<UniqueFd, int> open_photo_file(const char* path) {
  UniqueFd fd(::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) return std::unexpected(errno);
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(errno);
  if (S_ISDIR(st.st_mode)) return std::unexpected(EISDIR);
  if (!S_ISREG(st.st_mode)) return std::unexpected(EINVAL);
  // Reads of a regular file do not heed the flag; it goes so that the libraries
  // handed this descriptor see an ordinary one.
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return std::unexpected(errno);
  return fd;
}

}  // namespace tavrek

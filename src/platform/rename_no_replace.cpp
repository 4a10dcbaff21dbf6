#include "platform/rename_no_replace.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fs_support.h"

namespace tavrek {

int rename_no_replace(const char* from, const char* to) {
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  if (::link(from, to) == 0) {
    if (::unlink(from) != 0) {
      const int e = errno;
      ::unlink(to);
      errno = e;
      return -1;
    }
    return 0;
  }
  // EPERM is also what a file system without links says (and what the kernel
  // says of another user's file under protected_hardlinks): either way the
  // plain rename below still refuses an existing name.
  if (errno != EPERM && !unsupported_here(errno)) return -1;
  struct stat st;
  if (::lstat(to, &st) == 0) {
    errno = EEXIST;
    return -1;
  }
  if (errno != ENOENT) return -1;
  return ::rename(from, to);
}

}  // namespace tavrek

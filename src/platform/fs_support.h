// Errors that say a file system cannot do what was asked at all (FUSE drivers
// such as exFAT's, NFS, sshfs), as opposed to refusing it for this file.
#pragma once

#include <cerrno>

namespace tavrek {

inline bool unsupported_here(int error) { return error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP; }

}  // namespace tavrek

// One trash operation at a time across processes. Every move, put-back, empty
// and listing holds an exclusive lock for all of its file work, so that a second
// window or a tool running beside this one can never empty a batch that is
// still being filled, or list one half put back. The lock file lies beside the
// trash folder, in the same data folder: the trash folder holds batches only.
#pragma once

#include <expected>
#include <filesystem>

#include "platform/unique_fd.h"

namespace tavrek {

// The lock file's name, in the folder that holds the trash folder.
inline constexpr const char* kTrashLockName = "trash.lock";

// An earlier lock file inside the trash folder itself; emptying removes it.
inline constexpr const char* kOldTrashLockName = ".lock";

// Held until it goes out of scope (closing the file releases the lock, also
// when the process dies).
class TrashLock {
 public:
  explicit TrashLock(UniqueFd fd) : fd_(std::move(fd)) {}

 private:
  UniqueFd fd_;
};

// Waits for the lock of the trash folder `trash`. With `create_folder` the
// folders are made (a move does that: the data folder, the lock file, then the
// trash folder); otherwise a missing trash folder is ENOENT, a file in its
// place ENOTDIR, and nothing is made. A data folder this user may not write is
// locked through an existing lock file when there is one. Any other failure is
// its errno.
std::expected<TrashLock, int> lock_trash(const std::filesystem::path& trash, bool create_folder);

}  // namespace tavrek

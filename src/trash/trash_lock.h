// One trash operation at a time across processes. Every move, put-back, empty
// and listing holds an exclusive lock on a file in the trash folder for all of
// its file work, so that a second window or a tool running beside this one can
// never empty a batch that is still being filled, or list one half put back.
#pragma once

#include <expected>
#include <filesystem>

#include "platform/unique_fd.h"

namespace tavrek {

// The lock file's name; the listing passes over it as it is no folder.
inline constexpr const char* kTrashLockName = ".lock";

// Held until it goes out of scope (closing the file releases the lock, also
// when the process dies).
class TrashLock {
 public:
  explicit TrashLock(UniqueFd fd) : fd_(std::move(fd)) {}

 private:
  UniqueFd fd_;
};

// Waits for the lock of the trash folder `trash`, creating the lock file when
// it is missing. With `create_folder` the trash folder is made first (a move
// does that); otherwise a missing trash folder is ENOENT and nothing is made.
// A trash folder this user may not write is locked through an existing lock
// file when there is one. Any other failure is its errno.
std::expected<TrashLock, int> lock_trash(const std::filesystem::path& trash, bool create_folder);

}  // namespace tavrek

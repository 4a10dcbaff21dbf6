/*
 * Claims the data folder's single-instance lock: creates the folder, opens or creates
 * instance.lock, and tries a non-blocking exclusive flock, retried only when a signal interrupts
 * it.
 */
#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <system_error>

namespace tavrek {

InstanceLock claim_instance_lock(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const std::filesystem::path file = folder / "instance.lock";
  UniqueFd fd(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd) return {};
  int r;
  do r = ::flock(fd.get(), LOCK_EX | LOCK_NB);
  while (r != 0 && errno == EINTR);
  if (r == 0) return {InstanceLock::State::held, std::move(fd)};
  // EWOULDBLOCK alone means another holder; other failures give unavailable.
  if (errno == EWOULDBLOCK) return {InstanceLock::State::busy, {}};
  return {};
}

}  // namespace tavrek

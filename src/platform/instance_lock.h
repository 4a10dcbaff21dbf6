// One running copy of the program per data folder: an exclusive lock (flock)
// on "instance.lock" in that folder, held for as long as the claim lives. The
// system lets it go when the process ends, however it ends, and no child
// process inherits it.
#pragma once

#include <filesystem>

#include "platform/unique_fd.h"

namespace tavrek {

struct InstanceLock {
  enum class State {
    held,         // this process is the one copy for the folder
    busy,         // another process holds the folder
    unavailable,  // the folder or its lock file cannot be made: nothing to coordinate with
  };
  State state = State::unavailable;
  UniqueFd fd;  // open while held
};

// Creates the folder when it is missing.
InstanceLock claim_instance_lock(const std::filesystem::path& folder);

}  // namespace tavrek

// A tmpfs of a few KiB mounted on a fresh folder, for tests of a full disk.
// Needs the right to mount (the tests run as root); `mounted()` says whether it
// worked, so a test can skip with a clear message where it does not.
#pragma once

#include <sys/mount.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace tavrek::testing {

class SmallMount {
 public:
  explicit SmallMount(std::size_t bytes) {
    const std::string options = "size=" + std::to_string(bytes);
    mounted_ = ::mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  SmallMount(const SmallMount&) = delete;
  SmallMount& operator=(const SmallMount&) = delete;
  ~SmallMount() {
    if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
  }

  bool mounted() const { return mounted_; }
  const std::filesystem::path& path() const { return dir_.path(); }

 private:
  TempDir dir_;
  bool mounted_ = false;
};

}  // namespace tavrek::testing

// A mount made by a test in its own process, undone when the test ends: a
// folder or file bound at a second place, or a fresh tmpfs. Needs the right to
// mount (the tests run as root); `mounted()` says whether it worked, so a test
// can skip with a clear message where it does not.
#pragma once

#include <sys/mount.h>

#include <filesystem>
#include <string>

namespace tavrek::testing {

class Mount {
 public:
  // `from` seen at `at` as well (both folders, or both files).
  static Mount bind(const std::filesystem::path& from, const std::filesystem::path& at) {
    return Mount(at, ::mount(from.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) == 0);
  }
  // A tmpfs of `bytes` on the folder `at`.
  static Mount tmpfs(const std::filesystem::path& at, std::size_t bytes) {
    const std::string options = "size=" + std::to_string(bytes);
    return Mount(at, ::mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) == 0);
  }

  Mount(Mount&& o) noexcept : at_(std::move(o.at_)), mounted_(std::exchange(o.mounted_, false)) {}
  Mount& operator=(Mount&&) = delete;
  Mount(const Mount&) = delete;
  ~Mount() {
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }

  bool mounted() const { return mounted_; }

 private:
  Mount(std::filesystem::path at, bool mounted) : at_(std::move(at)), mounted_(mounted) {}

  std::filesystem::path at_;
  bool mounted_ = false;
};

}  // namespace tavrek::testing

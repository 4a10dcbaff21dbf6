// An exFAT file system through its FUSE driver, on a loop device over an image
// in a fresh folder: the file system a USB stick or an SD card brings, with no
// no-replace rename, no hard links, and no mode, owner or extended attributes.
// Needs root, /dev/fuse, a free loop device, mkfs.exfat and mount.exfat-fuse;
// `why_not()` names what is missing so a test can skip with a clear message.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace tavrek::testing {

class ExfatStick {
 public:
  explicit ExfatStick(const std::string& size = "64M") {
    const auto image = dir_.path() / "stick.img";
    std::filesystem::create_directories(mount_point());
    if (!have("mkfs.exfat") || !have("mount.exfat-fuse") || !have("losetup")) {
      why_not_ = "mkfs.exfat, mount.exfat-fuse or losetup is not installed";
      return;
    }
    if (!run("truncate -s " + size + " '" + image.string() + "' && mkfs.exfat '" + image.string() + "'")) {
      why_not_ = "mkfs.exfat failed";
      return;
    }
    // The driver refuses a plain file as root ("Block device required").
    device_ = output("losetup -f --show '" + image.string() + "'");
    if (device_.empty()) {
      why_not_ = "no loop device could be set up";
      return;
    }
    if (!run("mount.exfat-fuse '" + device_ + "' '" + mount_point().string() + "'")) {
      why_not_ = "mount.exfat-fuse failed (no /dev/fuse, or mounting is not allowed)";
      return;
    }
    mounted_ = true;
  }
  ExfatStick(const ExfatStick&) = delete;
  ExfatStick& operator=(const ExfatStick&) = delete;
  ~ExfatStick() {
    if (mounted_) run("umount '" + mount_point().string() + "' || umount -l '" + mount_point().string() + "'");
    if (!device_.empty()) run("losetup -d '" + device_ + "'");
  }

  bool mounted() const { return mounted_; }
  const std::string& why_not() const { return why_not_; }
  std::filesystem::path path() const { return mount_point(); }

 private:
  std::filesystem::path mount_point() const { return dir_.path() / "stick"; }
  // The tools live in sbin, which a plain user's PATH may lack.
  static std::string with_sbin(const std::string& cmd) { return "PATH=\"$PATH:/usr/sbin:/sbin\"; " + cmd; }
  static bool run(const std::string& cmd) {
    return std::system((with_sbin(cmd) + " >/dev/null 2>&1").c_str()) == 0;
  }
  static bool have(const std::string& tool) { return run("command -v " + tool); }
  static std::string output(const std::string& cmd) {
    std::string out;
    if (std::FILE* p = ::popen((with_sbin(cmd) + " 2>/dev/null").c_str(), "r")) {
      char buf[256];
      while (std::fgets(buf, sizeof buf, p)) out += buf;
      if (::pclose(p) != 0) out.clear();
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
  }

  TempDir dir_;
  std::string device_;
  bool mounted_ = false;
  std::string why_not_;
};

}  // namespace tavrek::testing

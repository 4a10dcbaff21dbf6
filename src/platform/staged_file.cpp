#include "platform/staged_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>

#include "platform/unique_fd.h"

namespace tavrek {
namespace {

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

std::optional<StagedFile> StagedFile::write(const std::filesystem::path& target, std::string_view bytes) {
  std::string tmp = target.native() + ".tmp-XXXXXX";
  UniqueFd fd(::mkostemp(tmp.data(), O_CLOEXEC));
  if (!fd) return std::nullopt;
  const bool written = write_all(fd.get(), bytes) && ::fsync(fd.get()) == 0;
  if (fd.reset() != 0 || !written) {
    ::unlink(tmp.c_str());
    return std::nullopt;
  }
  return StagedFile(target, std::move(tmp));
}

StagedFile::StagedFile(std::filesystem::path target, std::filesystem::path temp)
    : target_(std::move(target)), temp_(std::move(temp)) {}

StagedFile::StagedFile(StagedFile&& o) noexcept : target_(std::move(o.target_)), temp_(std::exchange(o.temp_, {})) {}

StagedFile& StagedFile::operator=(StagedFile&& o) noexcept {
  if (this != &o) {
    discard();
    target_ = std::move(o.target_);
    temp_ = std::exchange(o.temp_, {});
  }
  return *this;
}

StagedFile::~StagedFile() { discard(); }

bool StagedFile::commit() {
  if (temp_.empty()) return false;
  if (::rename(temp_.c_str(), target_.c_str()) != 0) {
    discard();
    return false;
  }
  temp_.clear();
  return true;
}

void StagedFile::discard() {
  if (!temp_.empty()) ::unlink(std::exchange(temp_, {}).c_str());
}

}  // namespace tavrek

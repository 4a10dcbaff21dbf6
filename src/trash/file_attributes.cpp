#include "trash/file_attributes.h"

#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <expected>
#include <string_view>
#include <vector>

#include "platform/fs_support.h"

namespace tavrek {
namespace {

constexpr const char* kAccessAcl = "system.posix_acl_access";

// The attribute names of `fd`, each ending in a zero byte; none on a file
// system without extended attributes. Sized and read again if they grow
// in between.
std::expected<std::vector<char>, int> attribute_names(int fd) {
  while (true) {
    const ssize_t size = ::flistxattr(fd, nullptr, 0);
    if (size < 0) {
      if (errno == ENOTSUP) return std::vector<char>{};
      return std::unexpected(errno);
    }
    std::vector<char> names(static_cast<std::size_t>(size));
    if (size == 0) return names;
    const ssize_t got = ::flistxattr(fd, names.data(), names.size());
    if (got >= 0) {
      names.resize(static_cast<std::size_t>(got));
      return names;
    }
    if (errno != ERANGE) return std::unexpected(errno);
  }
}

// The value of one attribute; ENODATA when it went away since the listing.
std::expected<std::vector<char>, int> attribute_value(int fd, const char* name) {
  while (true) {
    const ssize_t size = ::fgetxattr(fd, name, nullptr, 0);
    if (size < 0) return std::unexpected(errno);
    std::vector<char> value(static_cast<std::size_t>(size));
    if (size == 0) return value;
    const ssize_t got = ::fgetxattr(fd, name, value.data(), value.size());
    if (got >= 0) {
      value.resize(static_cast<std::size_t>(got));
      return value;
    }
    if (errno != ERANGE) return std::unexpected(errno);
  }
}

bool in_user_namespace(std::string_view name) { return name.starts_with("user."); }

}  // namespace

int copy_owner(int out, const struct stat& st) {
  // EINVAL: an id that this user namespace cannot map, which is a "may not" too;
  // ENOSYS and ENOTSUP: a file system that holds no owner (exFAT, FAT).
  const auto may_not = [] { return errno == EPERM || errno == EINVAL || unsupported_here(errno); };
  if (::fchown(out, st.st_uid, st.st_gid) == 0) return 0;
  if (!may_not()) return errno;
  if (::fchown(out, static_cast<uid_t>(-1), st.st_gid) == 0) return 0;
  if (!may_not()) return errno;
  return 0;
}

int copy_extended_attributes(int in, int out) {
  auto names = attribute_names(in);
  if (!names) return names.error();
  bool has_access_acl = false;
  for (std::size_t at = 0; at < names->size();) {
    const char* name = names->data() + at;
    const std::size_t length = std::strlen(name);
    at += length + 1;
    if (length == 0) continue;
    if (std::strcmp(name, kAccessAcl) == 0) has_access_acl = true;
    auto value = attribute_value(in, name);
    if (!value) {
      if (value.error() == ENODATA || value.error() == ENOTSUP) continue;
      return value.error();
    }
    if (::fsetxattr(out, name, value->data(), value->size(), 0) == 0) continue;
    if (errno == ENOTSUP) continue;
    if ((errno == EPERM || errno == EACCES) && !in_user_namespace(name)) continue;
    return errno;
  }
  if (!has_access_acl && ::fremovexattr(out, kAccessAcl) != 0) {
    if (errno != ENODATA && errno != ENOTSUP && errno != EPERM && errno != EACCES) return errno;
  }
  return 0;
}

}  // namespace tavrek

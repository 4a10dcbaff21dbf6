#include "platform/file_attributes.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <string>

namespace tavrek {
namespace {

constexpr const char* kNtfsAttributes = "system.ntfs_attrib_be";
constexpr const char* kTestListVariable = "TAVREK_TEST_ATTRIBUTES";

// The bits the test list gives `path`, or none when it is not listed.
std::optional<std::uint32_t> listed_attributes(const char* list_file, const std::string& path) {
  std::ifstream in(list_file);
  std::string line;
  while (std::getline(in, line)) {
    const auto blank = line.find(' ');
    if (blank == std::string::npos || line.compare(blank + 1, std::string::npos, path) != 0) continue;
    std::uint32_t bits = 0;
    const auto r = std::from_chars(line.data(), line.data() + blank, bits, 16);
    if (r.ec == std::errc{} && r.ptr == line.data() + blank) return bits;
  }
  return std::nullopt;
}

class SystemAttributeReader final : public AttributeReader {
 public:
  std::optional<std::uint32_t> attributes(const std::filesystem::path& path) const override {
    unsigned char be[4];
    const ssize_t n = ::getxattr(path.c_str(), kNtfsAttributes, be, sizeof be);
    std::uint32_t bits = 0;
    if (n == 4) {
      bits = std::uint32_t{be[0]} << 24 | std::uint32_t{be[1]} << 16 | std::uint32_t{be[2]} << 8 | be[3];
    } else if (n < 0 && errno != ENODATA && errno != ENOTSUP && errno != ERANGE) {
      return std::nullopt;  // no such file, no access, ...
    } else if (n < 0) {
      // No attribute on this file system or file; still the file itself must be there.
      struct stat st;
      if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    }
    if (const char* list = std::getenv(kTestListVariable); list && *list) {
      if (auto b = listed_attributes(list, path.native())) return b;
    }
    return bits;
  }
};

}  // namespace

const AttributeReader& system_attribute_reader() {
  static const SystemAttributeReader reader;
  return reader;
}

}  // namespace tavrek

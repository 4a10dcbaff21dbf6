// Windows-style file attribute bits, read from a file's metadata without
// touching its data. Cloud-only placeholders carry OFFLINE or a RECALL bit.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace tavrek {

inline constexpr std::uint32_t kAttrOffline = 0x1000;
inline constexpr std::uint32_t kAttrRecallOnOpen = 0x40000;
inline constexpr std::uint32_t kAttrRecallOnDataAccess = 0x400000;
inline constexpr std::uint32_t kCloudPlaceholderMask = kAttrOffline | kAttrRecallOnOpen | kAttrRecallOnDataAccess;

class AttributeReader {
 public:
  virtual ~AttributeReader() = default;
  // The attribute bits of `path`, following links; none when the metadata cannot be read.
  virtual std::optional<std::uint32_t> attributes(const std::filesystem::path& path) const = 0;
};

// The machine's own source: the NTFS driver's `system.ntfs_attrib_be` extended
// attribute (big-endian 32-bit), read following links; a file without it has no
// bits set, a file that does not exist or cannot be reached has none.
//
// For end-to-end runs only: when the environment variable TAVREK_TEST_ATTRIBUTES
// names a file, each of its lines "<attribute-hex> <absolute path>" gives that
// path those bits in place of its extended attribute (the path must still exist).
// The file is read again on every query, so a test can change it while the
// program runs. Without the variable nothing of this is looked at.
const AttributeReader& system_attribute_reader();

}  // namespace tavrek

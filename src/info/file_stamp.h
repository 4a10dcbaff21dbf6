// A file's length and modification time as the records and preview names use
// them: both 0 when the metadata (links followed) cannot be read or when the
// modification time lies before 1970.
#pragma once

#include <cstdint>
#include <filesystem>

namespace tavrek {

struct FileStamp {
  std::uint64_t size = 0;
  std::int64_t mtime = 0;  // whole seconds since the Unix epoch, fraction dropped
};

FileStamp read_file_stamp(const std::filesystem::path& path);

}  // namespace tavrek

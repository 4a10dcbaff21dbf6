/*
 * Fills a `FileStamp` from `stat`, which follows links, leaving both fields zero on failure or for
 * a pre-1970 time.
 */
#include "info/file_stamp.h"

#include <sys/stat.h>

namespace tavrek {

FileStamp read_file_stamp(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || st.st_mtim.tv_sec < 0) return {};
  return {static_cast<std::uint64_t>(st.st_size), static_cast<std::int64_t>(st.st_mtim.tv_sec)};
}

}  // namespace tavrek

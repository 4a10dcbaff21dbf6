// A file's metadata, read following links, without touching its content.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>

namespace tavrek {

// A file as the file system knows it, whatever path names it.
struct FileId {
  dev_t dev = 0;
  ino_t ino = 0;
  bool operator==(const FileId&) const = default;
};

struct FileMeta {
  std::uint64_t size = 0;
  std::int64_t mtime_seconds = 0;  // whole seconds since the Unix epoch, toward minus infinity
  bool is_directory = false;
  FileId id;

  // A modification time before 1970 has no whole seconds "since" the epoch.
  bool mtime_before_epoch() const { return mtime_seconds < 0; }
};

// None when the metadata cannot be read (no such file, no access, a dangling link).
inline std::optional<FileMeta> file_meta(const char* path) {
  struct stat st;
  if (::stat(path, &st) != 0) return std::nullopt;
  return FileMeta{static_cast<std::uint64_t>(st.st_size), static_cast<std::int64_t>(st.st_mtim.tv_sec),
                  S_ISDIR(st.st_mode), FileId{st.st_dev, st.st_ino}};
}

}  // namespace tavrek

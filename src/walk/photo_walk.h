// The lazy walk over every photo file below a folder.
//
// Depth first, each folder's contents right after the folder's own entry, entries
// in the order the file system lists them. Links are never followed (the root is,
// when it is itself a link); bundle folders (`is_library_bundle`) are not entered;
// folders that cannot be listed and entries that vanish are dropped silently. Only
// regular files with a photo extension are yielded, as the root path joined with
// the entry's path below it. Entry types come from the listing (`d_type`), with
// one `fstatat` only where the file system does not report them. At most
// `kMaxOpenFolders` folder handles are open at a time: going deeper reads the
// rest of the oldest open listing into memory and closes it. Folders named in
// `skip` (by device and inode, so no link or other spelling of their path
// slips through) are not entered.
#pragma once

#include <dirent.h>
#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_meta.h"

namespace tavrek {

// Folders the walk must not enter are named as files are: by device and inode.
using FolderId = FileId;

class PhotoWalk {
 public:
  static constexpr std::size_t kMaxOpenFolders = 10;

  explicit PhotoWalk(const std::filesystem::path& root, std::vector<FolderId> skip = {});

  // The next photo file's path, or none when the walk is over. The path comes as
  // its bytes: building a std::filesystem::path splits it into components, which
  // would cost more than the whole listing.
  std::optional<std::string> next();

  // Folder handles open right now (for tests of the handle limit).
  std::size_t open_folders() const { return open_; }

 private:
  struct DirCloser {
    void operator()(DIR* d) const { closedir(d); }
  };
  enum class Type : unsigned char { Folder, File, Other };
  struct Entry {
    std::string name;
    Type type;
  };
  struct Frame {
    std::string path;  // the root text joined with the folder's path below it
    std::unique_ptr<DIR, DirCloser> dir;  // null once its entries are buffered
    std::vector<Entry> buffered;
    std::size_t next_buffered = 0;
  };

  std::optional<Entry> next_entry(Frame& f);
  std::optional<Type> entry_type(DIR* dir, const dirent& e);
  void enter(std::size_t parent, const std::string& name);
  void buffer_oldest_open();
  // True for a folder of `skip_`, or one that cannot be told apart from them.
  bool skipped(int fd) const;

  std::vector<Frame> stack_;
  std::size_t open_ = 0;
  std::vector<FolderId> skip_;
};

// Starts the walk of `folder`; the scan driver collects it into a list.
inline PhotoWalk walk_photo_files(const std::filesystem::path& folder, std::vector<FolderId> skip = {}) {
  return PhotoWalk(folder, std::move(skip));
}

}  // namespace tavrek

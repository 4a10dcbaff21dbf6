// One file is one photo. Two paths may name the same file: a hard link, a
// folder bind-mounted inside the scanned tree, a disk mounted twice. Listed
// under both, the file would be an exact pair of itself, and moving the "copy"
// to the trash and emptying it would delete the only file. A scan keeps the
// first path of each file in walk order and leaves the others out, as if they
// were not there.
//
// Files are told apart by the device and inode that stat(2) gives. The walk's
// listing has d_ino for nothing, but where a file is a mount point it is the
// inode of the file underneath, and on overlay file systems it is not always
// the one stat reports. The scan reads each local file's metadata for its
// length anyway, so the stat's id costs no call of its own.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/file_meta.h"

namespace tavrek {

class DistinctFiles {
 public:
  // Drops from `files` every path whose file was met before, in this call or
  // an earlier one, and keeps the rest in their order. Gives the length of each
  // file kept, 0 where its metadata cannot be read; such a path is kept, since
  // nothing tells which file it names.
  std::vector<std::uint64_t> keep_first_paths(std::vector<std::string>& files);

 private:
  struct IdHash {
    std::size_t operator()(const FileId& id) const noexcept;
  };
  std::unordered_set<FileId, IdHash> seen_;
};

}  // namespace tavrek

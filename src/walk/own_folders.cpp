#include "walk/own_folders.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

#include "platform/unique_fd.h"

namespace tavrek {

std::vector<FolderId> own_folder_ids(const AppFolders& folders) {
  std::vector<FolderId> out;
  for (const auto& f : {folders.local, folders.roaming}) {
    struct stat st;
    if (!f || ::stat(f->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    const FolderId id{st.st_dev, st.st_ino};
    if (std::find(out.begin(), out.end(), id) == out.end()) out.push_back(id);
  }
  return out;
}

bool lies_in_own_folder(const std::string& folder, const std::vector<FolderId>& ids) {
  if (ids.empty()) return false;
  UniqueFd fd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  // Going up by ".." from the open folder follows the real tree, not the text.
  // The walk up is bounded: a file system whose ".." never reaches a fixed point
  // counts as reaching the root.
  for (int depth = 0; fd && depth < 4096; ++depth) {
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) return false;
    const FolderId id{st.st_dev, st.st_ino};
    if (std::find(ids.begin(), ids.end(), id) != ids.end()) return true;
    UniqueFd parent(::openat(fd.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat up;
    if (!parent || ::fstat(parent.get(), &up) != 0) return false;
    if (up.st_dev == st.st_dev && up.st_ino == st.st_ino) return false;  // the root
    fd = std::move(parent);
  }
  return false;
}

}  // namespace tavrek

// The program's own data folders (trash, previews, scan caches), which a scan
// never reads as photos and a move to the trash never takes from: the trash
// holds the very copies the user moved out, and a scan that listed them could
// suggest keeping a trashed copy over the original. Folders are known by device
// and inode, so a link to them or another spelling of their path is recognised
// as well.
#pragma once

#include <string>
#include <vector>

#include "platform/app_folders.h"
#include "walk/photo_walk.h"

namespace tavrek {

// The application folders that exist now.
std::vector<FolderId> own_folder_ids(const AppFolders& folders);

// True when `folder` (followed when it is a link) is one of `ids` or lies below
// one of them, by its real parents up to the root.
bool lies_in_own_folder(const std::string& folder, const std::vector<FolderId>& ids);

}  // namespace tavrek

// A rename that never takes the place of an existing file, on every file system
// a photo folder or a data folder may lie on.
#pragma once

namespace tavrek {

// Renames `from` to `to` unless `to` exists (EEXIST then). renameat2's
// no-replace rename; where the file system lacks it, a hard link (which fails
// on an existing name) and an unlink; where it has neither (exFAT and FAT
// through FUSE, sshfs, many NFS servers), a plain rename once `to` is seen to
// be absent, as `mv -n` does there. 0, or -1 with errno set.
int rename_no_replace(const char* from, const char* to);

}  // namespace tavrek

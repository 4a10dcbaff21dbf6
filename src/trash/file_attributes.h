// What a copy to another file system must carry besides the bytes, mode and
// times, so that a move across disks changes nothing about a photo but its path:
// the owner and group, and the extended attributes (user data, ACLs, labels).
#pragma once

#include <sys/stat.h>

namespace tavrek {

// Gives `out` the owner and group of `st` where this process may: the group
// alone when the owner cannot be given away, nothing when neither can (an
// ordinary user copying another user's file). Returns 0 or the errno.
int copy_owner(int out, const struct stat& st);

// Gives `out` every extended attribute of `in`. An attribute that the target
// file system cannot hold at all is passed over, and so is one outside the
// user namespace that this process may not set; any other failure is returned
// as its errno, so that the move stops with the photo still at home. An access
// ACL that `out` inherited from its folder is dropped when `in` has none.
int copy_extended_attributes(int in, int out);

}  // namespace tavrek

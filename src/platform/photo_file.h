// Opening a photo for reading. The file found by the walk may have been swapped
// for a FIFO or a device since: an ordinary open of a FIFO waits for a writer
// that never comes, and no Stop can end that wait. The open therefore never
// blocks, and anything but a regular file is refused before a byte is read.
// Every other file a scan or a move reads (the scan cache, a file copied into
// the trash) is opened the same way, for the same reason.
#pragma once

#include <expected>

#include "platform/unique_fd.h"

namespace tavrek {

// A blocking read-only descriptor of a regular file, or the errno of the failure
// (EISDIR for a folder, EINVAL for a FIFO, device or socket).
std::expected<UniqueFd, int> open_photo_file(const char* path);

}  // namespace tavrek

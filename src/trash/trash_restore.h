// Putting a batch back and emptying the trash.
//
// Both do their file work first and touch the shared state once, at the end,
// and only when all of it succeeded. A put-back never replaces a file that now
// stands at a photo's path, and passes over an entry whose stored file is gone
// while its photo is at home (a move that was cut short). Emptying removes the
// photos before the manifest, so a stop leaves a listed batch.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "state/app_handle.h"

namespace tavrek {

// The number of manifest entries, or "invalid batch id", "unknown path", the
// system's or the manifest reader's error text.
std::expected<std::uint64_t, std::string> undo_trash_batch(AppHandle& app, ScanState& state,
                                                           const std::string& batch_id);

// The number of photos in the removed batches, or "unknown path" or the system's
// error text of the first batch that could not be removed.
std::expected<std::uint64_t, std::string> empty_trash_all(AppHandle& app, ScanState& state);

}  // namespace tavrek

// Putting a batch back and emptying the trash, each under the trash lock.
//
// Both do their file work first and touch the shared state once, at the end,
// and only when all of it succeeded. A put-back never replaces a file that now
// stands at a photo's path; it passes over an entry whose photo is already at
// home (a move that was cut short) and one whose stored file is gone for good,
// takes a file at home with the stored file's very bytes for the photo (a move
// cut short between its copy and its removal) and removes only the stored copy,
// and when it stops midway the manifest is rewritten to list what is still
// stored. Emptying removes what the manifests list, the photos before the
// manifest, so a stop leaves a listed batch; anything a manifest does not list
// stays where it is, but for the batch folders that a move cut short at its
// start left with only our own leftovers in them.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "state/app_handle.h"

namespace tavrek {

// The number of photos that came back, or "invalid batch id", "unknown path",
// the system's or the manifest reader's error text.
std::expected<std::uint64_t, std::string> undo_trash_batch(AppHandle& app, ScanState& state,
                                                           const std::string& batch_id);

// The number of photos in the removed batches, or "unknown path" or the system's
// error text of the first batch that could not be removed.
std::expected<std::uint64_t, std::string> empty_trash_all(AppHandle& app, ScanState& state);

}  // namespace tavrek

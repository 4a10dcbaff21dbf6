// The batches in the trash as the trash view shows them, newest first.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/app_folders.h"
#include "trash/manifest.h"

namespace tavrek {

struct TrashedPhoto {
  std::string stored_path;
  std::string preview;  // the recorded preview, else the stored path
  std::string original;
  std::string name;     // the last component of `original`
  std::uint64_t size = 0;  // the stored file's current length; 0 when it cannot be read
  std::string stored;      // the stored file's name in the batch folder, as on disk (not shown to the page)
};

struct TrashBatch {
  std::string batch_id;
  std::int64_t when = 0;
  std::vector<TrashedPhoto> photos;
  std::uint64_t bytes = 0;
  // The folder's name as the file system spells it. `batch_id` is that name as
  // text, which differs from it when the name is not valid UTF-8: whatever works
  // on the folder itself goes by this one (not shown to the page).
  std::string folder_name;
};

std::vector<TrashedPhoto> list_batch_items(const std::filesystem::path& batch,
                                           const std::vector<ManifestEntry>& entries);

// None when `batch` is not a folder or has no valid manifest.
std::optional<TrashBatch> load_trash_batch(const std::filesystem::path& batch);

// Every batch folder with a valid manifest, by `when`, largest first (stable).
// Never fails: an unlistable trash folder has no batches. Takes no lock: the
// caller holds the trash lock, or reads a trash that nobody changes.
std::vector<TrashBatch> collect_trash_batches(const std::filesystem::path& trash);

// The listing under the trash lock.
std::expected<std::vector<TrashBatch>, std::string> list_trash_batches(const AppFolders& folders);

std::string trash_batches_to_json(const std::vector<TrashBatch>& batches);

}  // namespace tavrek

// Moving photos into a new trash batch: the files, the manifest and the records.
//
// Order of the work, so that a crash at any point loses no photo: the batch
// folder and the manifest of every planned entry exist before the first move,
// so a photo is always either at its own path or inside a listed batch (whose
// put-back passes over an entry that never left home). All of it runs under
// the trash lock.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "state/app_handle.h"
#include "trash/file_ops.h"
#include "trash/trash_dir.h"

namespace tavrek {

struct TrashResult {
  std::string batch_id;
  std::uint64_t count = 0;
  // Where the photos went, for their card pictures to follow them
  // (card_links.h): the batch folder, and each photo's name there in request
  // order. Not part of the reply.
  std::filesystem::path batch;
  std::vector<std::string> stored;
};

std::string trash_result_to_json(const TrashResult& r);

// For each requested path, the preview recorded for it: the first record with
// that path whose preview is another file; none otherwise.
std::vector<std::pair<std::string, std::optional<std::string>>> preview_paths_for(
    const std::vector<Record>& records, const std::vector<std::string>& paths);

// (records whose path was requested, the others), each in their former order.
std::pair<std::vector<Record>, std::vector<Record>> split_trashed_records(std::vector<Record> records,
                                                                          const std::vector<std::string>& paths);

// The stored name of the photo at request position `i`: "<i>_<file name>",
// its middle left out where that would pass `limit` bytes (the folder's name
// limit), at a character boundary, keeping the prefix and the extension.
std::string stored_name(std::size_t i, const std::string& path, std::size_t limit = 255);

// The move of one file; tests put a failing one in its place.
using Mover = std::function<FileResult(const std::filesystem::path& from, const std::filesystem::path& to)>;

std::expected<TrashResult, std::string> trash_photo_batch(AppHandle& app, ScanState& state,
                                                          const std::vector<std::string>& paths,
                                                          const MillisClock& clock = system_millis,
                                                          const Mover& move = move_file);

}  // namespace tavrek

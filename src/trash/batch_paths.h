// Where a manifest entry's photo lies, as bytes. The manifest holds texts: a
// name that is not valid UTF-8 is written repaired (U+FFFD for each ill-formed
// sequence), while the stored file keeps the photo's own name bytes after its
// position prefix. From those a put-back restores the very name it had.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "trash/manifest.h"

namespace tavrek {

// The name of the stored file in `batch`: `entry.stored` itself, or the one
// name in the batch that reads as it.
std::string stored_file_name(const std::filesystem::path& batch, const ManifestEntry& entry);

// The path a put-back returns the photo to: `entry.original`, its folders
// resolved to the names on disk that read as them, and its file name taken
// from `stored_name` (the stored file's bytes after its "<i>_" prefix) when
// those bytes read as it. A folder that two names on disk read as is
// "ambiguous file name".
std::expected<std::filesystem::path, std::string> original_file_path(const ManifestEntry& entry, const std::string& stored_name);

}  // namespace tavrek

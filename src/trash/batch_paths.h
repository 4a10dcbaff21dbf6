// Where a manifest entry's photo lies, as bytes. The manifest holds texts: a
// name that is not valid UTF-8 is written repaired (U+FFFD for each ill-formed
// sequence), while the stored file keeps the photo's own name bytes after its
// position prefix. From those a put-back restores the very name it had.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "info/exact_path.h"
#include "trash/manifest.h"

namespace tavrek {

// The name of the stored file in `batch`: `entry.stored` itself, or the one
// name in the batch that reads as it.
std::string stored_file_name(const std::filesystem::path& batch, const ManifestEntry& entry,
                             PathTextResolver& resolver);

// The path a put-back returns the photo to: `entry.original`, its folders
// resolved to the names on disk that read as them, and its file name taken
// from `stored_name` (the stored file's bytes after its "<i>_" prefix) as
// `own_name_from_stored` gives it. A folder that two names on disk read as is
// "ambiguous file name".
std::expected<std::filesystem::path, std::string> original_file_path(const ManifestEntry& entry,
                                                                     const std::string& stored_name,
                                                                     PathTextResolver& resolver);

// A photo's own name bytes, from the part of its stored name after the prefix
// (`kept`) and the text its name reads as: `kept` when it reads as the text.
// A name too long for the batch folder lost part of its middle, just before
// its extension (or at its end): that part, when it held only valid UTF-8 and
// no U+FFFD, is taken back from the text, provided exactly one name comes of
// it. None otherwise. A move refuses a photo whose name this cannot give back.
std::optional<std::string> own_name_from_stored(std::string_view kept, std::string_view text);

}  // namespace tavrek

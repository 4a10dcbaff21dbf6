// Where the trash lives and how its batches are named.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/app_folders.h"

namespace tavrek {

// <roaming>/trash, or "unknown path" when the roaming folder is not known.
// Creates nothing.
std::expected<std::filesystem::path, std::string> trash_dir(const AppFolders& folders);

// Milliseconds since the Unix epoch; injectable so tests can fix batch ids.
using MillisClock = std::function<std::int64_t()>;
std::int64_t system_millis();

// A batch id read as a number: an optional sign and decimal digits within the
// signed 64-bit range; 0 for anything else.
std::int64_t batch_when(std::string_view batch_id);

// A single plain folder name: not empty, no slash, backslash or colon, no two
// dots in a row, not ending in a dot or a blank.
bool is_plain_batch_id(std::string_view batch_id);

}  // namespace tavrek

// Files that are whole or absent: bytes go to a temporary file beside the
// target, are flushed to the disk, and only then take the target's name, so a
// full disk or a killed process never leaves a file cut short under that name.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

namespace tavrek {

enum class ExistingTarget {
  keep,     // a file already under the name stays; the new bytes are dropped
  replace,  // the new file takes the name over
};

// Errors are the system's text of the failed step; the temporary file is then
// removed. With `keep`, finding the target there is no error.
std::expected<void, std::string> write_file_whole(const std::filesystem::path& target,
                                                  std::span<const std::uint8_t> bytes, ExistingTarget existing);

// Removes the temporary files (<name>.tmp-XXXXXX, as write_file_whole and
// StagedFile make them) that a process killed mid-write left in `dir` and that
// were last modified longer than `age` ago; younger ones may still be in use.
void remove_stale_temporary_files(const std::filesystem::path& dir,
                                  std::chrono::seconds age = std::chrono::hours(1));

// Whether `name` is such a temporary name.
bool is_temporary_file_name(std::string_view name);

}  // namespace tavrek

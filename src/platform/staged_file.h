// Files that are whole or absent: a new version is written in full beside its
// target under a temporary name (<name>.tmp-XXXXXX), flushed to disk, and only
// then takes the target's name, so readers see the old file or the new one,
// never a torn one, whatever a full disk or a killed process does meanwhile.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace tavrek {

class StagedFile {
 public:
  // The errno of the failure when the new file cannot be created, written or
  // flushed (nothing is left behind then). `mode` is the new file's mode.
  static std::expected<StagedFile, int> write(const std::filesystem::path& target, std::string_view bytes,
                                              mode_t mode = 0600);

  StagedFile(StagedFile&& o) noexcept;
  StagedFile& operator=(StagedFile&& o) noexcept;
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;
  // Dropped uncommitted, the new file is removed.
  ~StagedFile();

  // Renames the new file over the target; false when that fails (errno tells
  // why), and the new file is removed. Either way it is spent.
  bool commit();
  // Gives the new file the target's name unless a file is there already, which
  // then stays and is no error: 0, or the errno of the failure (the new file is
  // then removed). Spent either way.
  int commit_unless_present();

 private:
  StagedFile(std::filesystem::path target, std::filesystem::path temp);
  void discard();

  std::filesystem::path target_;
  std::filesystem::path temp_;  // empty once committed or discarded
};

enum class ExistingTarget {
  keep,     // a file already under the name stays; the new bytes are dropped
  replace,  // the new file takes the name over
};

// Stages and commits at once, with the usual mode (0644). Errors are the
// system's text of the failed step. With `keep`, finding the target there is no
// error.
std::expected<void, std::string> write_file_whole(const std::filesystem::path& target,
                                                  std::span<const std::uint8_t> bytes, ExistingTarget existing);

// Removes the temporary files that a process killed mid-write left in `dir` and
// that were last modified longer than `age` ago; younger ones may still be in use.
void remove_stale_temporary_files(const std::filesystem::path& dir,
                                  std::chrono::seconds age = std::chrono::hours(1));

// Whether `name` is such a temporary name.
bool is_temporary_file_name(std::string_view name);

}  // namespace tavrek

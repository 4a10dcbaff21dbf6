// A new version of a file, written in full beside it and flushed to disk, that
// takes the file's place only when `commit` renames it over: readers see the
// old file or the new one, never a torn one. Dropped uncommitted, it is removed.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace tavrek {

class StagedFile {
 public:
  // None when the new file cannot be created, written or flushed (nothing is
  // left behind then).
  static std::optional<StagedFile> write(const std::filesystem::path& target, std::string_view bytes);

  StagedFile(StagedFile&& o) noexcept;
  StagedFile& operator=(StagedFile&& o) noexcept;
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;
  ~StagedFile();

  // Renames the new file over the target; false when that fails, and the new
  // file is removed. Either way it is spent.
  bool commit();

 private:
  StagedFile(std::filesystem::path target, std::filesystem::path temp);
  void discard();

  std::filesystem::path target_;
  std::filesystem::path temp_;  // empty once committed or discarded
};

}  // namespace tavrek

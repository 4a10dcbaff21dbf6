// The per-user application folders: `local` holds the scan caches and previews,
// `roaming` the trash. Both are $XDG_DATA_HOME (else ~/.local/share) joined with
// the application identifier. Nothing here creates a folder.
#pragma once

#include <filesystem>
#include <optional>

namespace tavrek {

inline constexpr const char* kAppIdentifier = "com.quelvane.tavrek";

struct AppFolders {
  std::optional<std::filesystem::path> local;
  std::optional<std::filesystem::path> roaming;
};

// Resolves from the environment; a folder is absent when neither XDG_DATA_HOME
// nor HOME gives an absolute path.
AppFolders resolve_app_folders();

}  // namespace tavrek

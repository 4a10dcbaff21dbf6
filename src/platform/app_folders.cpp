#include "platform/app_folders.h"

#include <cstdlib>

namespace tavrek {

AppFolders resolve_app_folders() {
  std::optional<std::filesystem::path> base;
  // XDG says a relative value is invalid and must be ignored.
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && x[0] == '/') {
    base = std::filesystem::path(x);
  } else if (const char* h = std::getenv("HOME"); h && h[0] == '/') {
    base = std::filesystem::path(h) / ".local" / "share";
  }
  AppFolders f;
  if (base) {
    f.local = *base / kAppIdentifier;
    f.roaming = *base / kAppIdentifier;
  }
  return f;
}

}  // namespace tavrek

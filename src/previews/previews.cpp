#include "previews/previews.h"

#include <system_error>

#include "info/path_text.h"
#include "walk/photo_files.h"

namespace tavrek {

std::optional<std::filesystem::path> previews_dir(const AppFolders& folders) {
  if (!folders.local) return std::nullopt;
  std::filesystem::path dir = *folders.local / "previews";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec || !std::filesystem::is_directory(dir, ec)) return std::nullopt;
  return dir;
}

std::expected<std::string, std::string> render_detail_preview(AppHandle&, const std::string& path) {
  return path;
}

}  // namespace tavrek

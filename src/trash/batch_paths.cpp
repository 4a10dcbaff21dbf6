#include "trash/batch_paths.h"

#include "info/exact_path.h"
#include "info/path_text.h"

namespace tavrek {

namespace fs = std::filesystem;

std::string stored_file_name(const fs::path& batch, const ManifestEntry& entry) {
  // Every stored name of a batch begins with its own position, so no two read alike.
  auto name = resolve_name_text(batch.native(), entry.stored);
  return name ? *name : entry.stored;
}

std::expected<fs::path, std::string> original_file_path(const ManifestEntry& entry, const std::string& stored_name) {
  const fs::path text(entry.original);
  auto folder = resolve_path_text(text.parent_path().native());
  if (!folder) return std::unexpected(folder.error());
  const std::string name = text.filename().native();
  const std::size_t underscore = stored_name.find('_');
  if (name.find(kReplacementCharacter) != std::string::npos && underscore != std::string::npos) {
    const std::string own = stored_name.substr(underscore + 1);
    if (repair_utf8(own) == name) return fs::path(*folder) / own;
  }
  return fs::path(*folder) / name;
}

}  // namespace tavrek

#include "trash/batch_paths.h"

#include "info/path_text.h"

namespace tavrek {

namespace fs = std::filesystem;

std::string stored_file_name(const fs::path& batch, const ManifestEntry& entry, PathTextResolver& resolver) {
  // Every stored name of a batch begins with its own position, so no two read alike.
  auto name = resolver.name(batch.native(), entry.stored);
  return name ? *name : entry.stored;
}

std::expected<fs::path, std::string> original_file_path(const ManifestEntry& entry, const std::string& stored_name,
                                                        PathTextResolver& resolver) {
  const fs::path text(entry.original);
  auto folder = resolver.path(text.parent_path().native());
  if (!folder) return std::unexpected(folder.error());
  const std::string name = text.filename().native();
  const std::size_t underscore = stored_name.find('_');
  if (name.find(kReplacementCharacter) != std::string::npos && underscore != std::string::npos) {
    if (auto own = own_name_from_stored(std::string_view(stored_name).substr(underscore + 1), name)) {
      return fs::path(*folder) / *own;
    }
  }
  return fs::path(*folder) / name;
}

std::optional<std::string> own_name_from_stored(std::string_view kept, std::string_view text) {
  if (repair_utf8(kept) == text) return std::string(kept);
  // The cut lies before the extension that the stored name kept, or at its end
  // when it kept none; both are tried, and two different names are no answer.
  const std::size_t dot = kept.rfind('.');
  const std::size_t splits[] = {dot == std::string_view::npos || dot == 0 ? kept.size() : dot, kept.size()};
  std::optional<std::string> found;
  for (std::size_t split : splits) {
    const std::string_view head = kept.substr(0, split), tail = kept.substr(split);
    const std::string head_text = repair_utf8(head), tail_text = repair_utf8(tail);
    if (head_text.size() + tail_text.size() >= text.size()) continue;
    if (!text.starts_with(head_text) || !text.ends_with(tail_text)) continue;
    const std::string_view middle = text.substr(head_text.size(), text.size() - head_text.size() - tail_text.size());
    // A U+FFFD there may have stood for any bytes.
    if (middle.find(kReplacementCharacter) != std::string_view::npos) continue;
    std::string name = std::string(head) + std::string(middle) + std::string(tail);
    if (repair_utf8(name) != text) continue;
    if (found && *found != name) return std::nullopt;
    found = std::move(name);
  }
  return found;
}

}  // namespace tavrek

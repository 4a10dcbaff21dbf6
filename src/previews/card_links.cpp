#include "previews/card_links.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>

#include "info/path_text.h"
#include "platform/unique_fd.h"
#include "previews/card_picture.h"
#include "previews/previews.h"

namespace tavrek {

void link_moved_cards(const AppFolders& folders, std::span<const std::string> originals,
                      const std::filesystem::path& folder, std::span<const std::string> names) {
  const auto previews = previews_path(folders);
  if (!previews || originals.empty()) return;
  // Looked up, not made: without the folder there are no cards to keep.
  const UniqueFd dir(::open(previews->c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return;
  // The window's scale is the shell's to know: every scale it can have is tried.
  std::array<std::string, kMaxCardScale> variants;
  for (int s = 1; s <= kMaxCardScale; ++s) variants[s - 1] = card_variant(card_box(s));
  for (std::size_t i = 0; i < originals.size() && i < names.size(); ++i) {
    const std::filesystem::path now = folder / names[i];
    struct stat st {};
    if (::stat(now.c_str(), &st) != 0) continue;
    // The card server names a card after the path text the page sends.
    const std::string now_text = path_text(now);
    for (const auto& v : variants) {
      const std::string from = preview_file_name(originals[i], v, st);
      const std::string to = preview_file_name(now_text, v, st);
      (void)::linkat(dir.get(), from.c_str(), dir.get(), to.c_str(), 0);
    }
  }
}

}  // namespace tavrek

#include "info/exact_path.h"

#include <dirent.h>

#include <memory>
#include <string_view>

#include "info/path_text.h"

namespace tavrek {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};

// True when `folder` lists a name other than `name` whose repaired text is `name`.
bool has_twin(const std::string& folder, std::string_view name) {
  std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.empty() ? "." : folder.c_str()));
  if (!dir) return false;
  while (const dirent* e = ::readdir(dir.get())) {
    const std::string_view n = e->d_name;
    if (!is_valid_utf8(n) && repair_utf8(n) == name) return true;
  }
  return false;
}

}  // namespace

std::expected<void, std::string> check_exact_path(const std::string& text) {
  if (text.find(kReplacement) == std::string::npos) return {};
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t slash = text.find('/', start);
    const std::size_t end = slash == std::string::npos ? text.size() : slash;
    const std::string_view component(text.data() + start, end - start);
    if (component.find(kReplacement) != std::string_view::npos) {
      const std::string folder = start == 0 ? std::string() : text.substr(0, start);
      if (has_twin(folder, component)) return std::unexpected(kAmbiguousNameError);
    }
    start = end + 1;
  }
  return {};
}

std::expected<void, std::string> check_exact_paths(const std::vector<std::string>& texts) {
  for (const std::string& t : texts) {
    if (auto r = check_exact_path(t); !r) return std::unexpected(t + ": " + r.error());
  }
  return {};
}

}  // namespace tavrek

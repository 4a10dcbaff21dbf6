#include "info/exact_path.h"

#include <dirent.h>

#include <memory>
#include <string_view>

#include "info/path_text.h"

namespace tavrek {
namespace {

struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};

}  // namespace

std::expected<std::string, std::string> resolve_name_text(const std::string& folder, const std::string& text) {
  if (text.find(kReplacementCharacter) == std::string::npos) return text;
  std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.empty() ? "." : folder.c_str()));
  // An unreadable folder: the text stays, and whatever uses it meets the refusal.
  if (!dir) return text;
  std::string found;
  int readings = 0;
  while (const dirent* e = ::readdir(dir.get())) {
    const std::string_view n = e->d_name;
    // A valid name reads as itself; U+FFFD cannot stand for "." or "..".
    const bool reads_as = is_valid_utf8(n) ? n == text : repair_utf8(n) == text;
    if (!reads_as) continue;
    if (++readings > 1) return std::unexpected(kAmbiguousNameError);
    found = n;
  }
  return readings == 1 ? found : text;
}

std::expected<std::string, std::string> resolve_path_text(const std::string& text) {
  if (text.find(kReplacementCharacter) == std::string::npos) return text;
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = text.find('/', start);
    const std::size_t end = slash == std::string::npos ? text.size() : slash;
    const std::string component = text.substr(start, end - start);
    if (component.find(kReplacementCharacter) == std::string::npos) {
      out += component;
    } else {
      auto name = resolve_name_text(out, component);
      if (!name) return std::unexpected(name.error());
      out += *name;
    }
    if (slash == std::string::npos) return out;
    out += '/';
    start = end + 1;
  }
}

std::expected<std::vector<std::string>, std::string> resolve_path_texts(const std::vector<std::string>& texts) {
  std::vector<std::string> out;
  out.reserve(texts.size());
  for (const std::string& t : texts) {
    auto r = resolve_path_text(t);
    if (!r) return std::unexpected(t + ": " + r.error());
    out.push_back(std::move(*r));
  }
  return out;
}

}  // namespace tavrek

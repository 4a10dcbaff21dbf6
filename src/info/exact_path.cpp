/*
 * Maps path texts that contain U+FFFD back to the raw name bytes on disk. `readings` lists a
 * folder once and indexes every name that is invalid UTF-8, or holds U+FFFD, by its repaired text.
 * `name` looks a component up in that index. `path` splits a text at '/' and resolves each
 * component against the prefix already resolved. The free functions build a resolver per call;
 * `resolve_path_texts` shares one, so each folder is read once for all texts.
 */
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

const PathTextResolver::Readings& PathTextResolver::readings(const std::string& folder) {
  if (auto it = folders_.find(folder); it != folders_.end()) return it->second;
  // The entry is inserted before the folder is opened, so an unreadable folder is cached as empty
  // and never retried. The returned reference stays valid because `unordered_map` keeps its
  // elements in place across rehashing.
  Readings& out = folders_[folder];
  // An empty prefix means a relative first component, so it is looked up in the current directory.
  std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.empty() ? "." : folder.c_str()));
  if (!dir) return out;
  // Marks the folder as readable even if no name in it needs an entry.
  out.emplace();
  while (const dirent* e = ::readdir(dir.get())) {
    const std::string_view n = e->d_name;
    // A valid name reads as itself; U+FFFD cannot stand for "." or "..".
    const bool valid = is_valid_utf8(n);
    if (valid && n.find(kReplacementCharacter) == std::string_view::npos) continue;
    Reading& r = (*out)[valid ? std::string(n) : repair_utf8(n)];
    // Keeps the first name's bytes and counts the rest. For example, "a\xFF" and "a\xFE" both read
    // as "a" plus U+FFFD, so count becomes 2 and `name` reports the text as ambiguous.
    if (r.count++ == 0) r.name = n;
  }
  return out;
}

std::expected<std::string, std::string> PathTextResolver::name(const std::string& folder, const std::string& text) {
  if (text.find(kReplacementCharacter) == std::string::npos) return text;
  const Readings& names = readings(folder);
  // An unreadable folder: the text stays, and whatever uses it meets the refusal.
  if (!names) return text;
  const auto it = names->find(text);
  // A text no name reads as is returned unchanged, so opening it fails as a missing file.
  if (it == names->end()) return text;
  if (it->second.count > 1) return std::unexpected(kAmbiguousNameError);
  return it->second.name;
}

std::expected<std::string, std::string> PathTextResolver::path(const std::string& text) {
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
      auto found = name(out, component);
      if (!found) return std::unexpected(found.error());
      out += *found;
    }
    if (slash == std::string::npos) return out;
    out += '/';
    // Consecutive slashes give empty components, which are copied through unchanged.
    start = end + 1;
  }
}

std::expected<std::string, std::string> resolve_path_text(const std::string& text) {
  return PathTextResolver().path(text);
}

std::expected<std::string, std::string> resolve_name_text(const std::string& folder, const std::string& text) {
  return PathTextResolver().name(folder, text);
}

std::expected<std::vector<std::string>, std::string> resolve_path_texts(const std::vector<std::string>& texts) {
  PathTextResolver resolver;
  std::vector<std::string> out;
  out.reserve(texts.size());
  for (const std::string& t : texts) {
    auto r = resolver.path(t);
    if (!r) return std::unexpected(t + ": " + r.error());
    out.push_back(std::move(*r));
  }
  return out;
}

}  // namespace tavrek

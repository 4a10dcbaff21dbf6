#include "shell/asset_scope.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

#include "info/exact_path.h"
#include "json/json_reader.h"
#include "shell/percent_decode.h"

namespace tavrek {

namespace {

// The segments of an absolute path; empty and "." segments are dropped, a ".."
// segment or a NUL byte refuses the whole path.
std::expected<std::vector<std::string>, int> segments_of(std::string_view path) {
  if (path.empty() || path.front() != '/') return std::unexpected(EINVAL);
  if (path.find('\0') != std::string_view::npos) return std::unexpected(EINVAL);
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < path.size()) {
    std::size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view seg = path.substr(i, j - i);
    if (seg == "..") return std::unexpected(EINVAL);
    if (!seg.empty() && seg != ".") out.emplace_back(seg);
    i = j + 1;
  }
  return out;
}

// Opens the file `segs[root_len..]` below the folder `segs[..root_len]`: the
// folder itself is opened as named (the user chose it, links and all), every
// segment after it without following a link.
std::expected<UniqueFd, int> open_beneath(const std::vector<std::string>& segs, std::size_t root_len) {
  std::string root = "/";
  for (std::size_t i = 0; i < root_len; ++i) root += (i ? "/" : "") + segs[i];
  UniqueFd dir(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return std::unexpected(errno);
  for (std::size_t i = root_len; i + 1 < segs.size(); ++i) {
    UniqueFd next(::openat(dir.get(), segs[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next) return std::unexpected(errno);
    dir = std::move(next);
  }
  // O_NONBLOCK keeps a FIFO from stalling the open; it is refused below anyway.
  UniqueFd file(::openat(dir.get(), segs.back().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!file) return std::unexpected(errno);
  struct stat st;
  if (::fstat(file.get(), &st) != 0) return std::unexpected(errno);
  if (S_ISDIR(st.st_mode)) return std::unexpected(EISDIR);
  if (!S_ISREG(st.st_mode)) return std::unexpected(EACCES);
  int flags = ::fcntl(file.get(), F_GETFL);
  if (flags >= 0) ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK);
  return file;
}

}  // namespace

std::expected<std::string, int> asset_path_from_url_path(std::string_view url_path) {
  if (!url_path.empty() && url_path.front() == '/') url_path.remove_prefix(1);
  auto decoded = percent_decode(url_path);
  if (!decoded) return std::unexpected(EINVAL);
  auto segs = segments_of(*decoded);
  if (!segs) return std::unexpected(segs.error());
  return std::move(*decoded);
}

void AssetScope::allow(const std::filesystem::path& folder) {
  auto segs = segments_of(folder.lexically_normal().string());
  if (!segs) return;
  std::lock_guard lock(mutex_);
  for (const auto& r : roots_)
    if (r == *segs) return;
  roots_.push_back(std::move(*segs));
}

std::expected<UniqueFd, int> AssetScope::open(std::string_view path) const {
  // The page names files by their text: the file is the one name that reads
  // as it, and a text that two names read as may show one photo's picture on
  // another's card.
  auto exact = resolve_path_text(std::string(path));
  if (!exact) return std::unexpected(EACCES);
  auto segs = segments_of(*exact);
  if (!segs) return std::unexpected(segs.error());
  std::vector<std::vector<std::string>> roots;
  {
    std::lock_guard lock(mutex_);
    roots = roots_;
  }
  int error = EACCES;
  for (const auto& root : roots) {
    if (segs->size() <= root.size()) continue;
    bool inside = true;
    for (std::size_t i = 0; i < root.size() && inside; ++i) inside = (*segs)[i] == root[i];
    if (!inside) continue;
    auto file = open_beneath(*segs, root.size());
    if (file) return file;
    error = file.error();
  }
  return std::unexpected(error);
}

std::optional<std::string> scan_folder_path(std::string_view args_json) {
  json::Reader r(args_json);
  if (!r.begin_object()) return std::nullopt;
  std::optional<std::string> path;
  while (true) {
    auto key = r.next_key();
    if (!key) return std::nullopt;
    if (!*key) break;
    if (**key == "path" && r.peek() == json::Kind::String) {
      auto s = r.read_string();
      if (!s) return std::nullopt;
      path = std::move(*s);
    } else if (!r.skip_value()) {
      return std::nullopt;
    }
  }
  return path;
}

}  // namespace tavrek

// Which local files the page may read through the asset protocol.
//
// The page shows photos of the folders this run scanned, the preview JPEGs and
// the photos in the trash; nothing else of the user's files is its business. A
// request names a file by its absolute path. It is served only when that path
// lies below one of the allowed folders and can be reached from that folder
// without passing through a symbolic link, so a link inside a scanned folder
// cannot hand out a file from elsewhere.
#pragma once

#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/unique_fd.h"

namespace tavrek {

// The file path that an asset URL's path names: one leading "/" dropped, then
// percent-decoded once. Errors: EINVAL for a malformed escape, a NUL byte, a
// path that is not absolute or that has a ".." segment.
std::expected<std::string, int> asset_path_from_url_path(std::string_view url_path);

class AssetScope {
 public:
  // Adds a folder; a relative or empty path is ignored, since requests name
  // files by absolute paths only. May be called from any thread.
  void allow(const std::filesystem::path& folder);

  // Opens `path` for reading when it is a regular file inside an allowed folder,
  // reached without following a link below that folder. Errors as errno values:
  // EACCES outside every allowed folder, EINVAL for a ".." segment or a NUL,
  // ELOOP for a link on the way, ENOENT and the like from the system, EISDIR or
  // EACCES for something that is not a regular file. May be called from any thread.
  std::expected<UniqueFd, int> open(std::string_view path) const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::vector<std::string>> roots_;  // each folder as its path segments
};

}  // namespace tavrek

namespace tavrek {

// The folder named by the arguments of a `scan_folder` command ({"path": ...}),
// or none when they hold no such text. The bridge allows that folder once the
// scan has succeeded, before its reply reaches the page.
std::optional<std::string> scan_folder_path(std::string_view args_json);

}  // namespace tavrek

// Preview JPEGs of RAW, HEIF and TIFF photos (which the page cannot show as
// they are), kept in the previews folder of the local application data. Each
// is written whole under a temporary name and then moved into place, so a
// preview is never found cut short. A preview's name follows from the photo's path, length and
// modification time, so an unchanged photo finds its preview again by one stat.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/app_folders.h"
#include "state/app_handle.h"

namespace tavrek {

// <local>/previews, created with its parents if missing; none when the local
// folder is unknown or the folder cannot be made.
std::optional<std::filesystem::path> previews_dir(const AppFolders& folders);
// Where that folder is, made or not; none when the local folder is unknown.
std::optional<std::filesystem::path> previews_path(const AppFolders& folders);

// Removes the temporary files older than an hour that a process killed while
// writing a preview left in `dir`. It lists the whole folder, so it runs once
// per scan and before a detail preview is written, not per preview.
void remove_stale_previews(const std::filesystem::path& dir);

// "<path>|2|<variant>|<mtime>|<length>", variant "grid", "detail" or a card's (card_picture.h); the path as
// its bytes, which are its text for every name that is valid UTF-8.
std::string preview_key_text(const std::filesystem::path& photo, std::string_view variant);
// The same from metadata read already (from a descriptor the caller holds, so
// the name is that of the very file it reads); none reads as time and length 0.
std::string preview_key_text(const std::filesystem::path& photo, std::string_view variant, const struct stat* st);
// text_sha256 of the key text followed by ".jpg".
std::string preview_file_name(const std::filesystem::path& photo, std::string_view variant);
std::string preview_file_name(const std::filesystem::path& photo, std::string_view variant, const struct stat& st);

// Writes a grid preview under the photo's grid name unless something already
// exists there (a write error is ignored). Returns the preview's path text, which
// names the file whether or not the write succeeded.
std::string write_grid_preview(const std::filesystem::path& dir, const std::filesystem::path& photo,
                               std::span<const std::uint8_t> jpeg);

// The detail preview of a RAW, HEIF or TIFF photo at full size: its path text,
// made once per photo state; any other photo's path text comes back unchanged.
// Errors are the failed file operation's text, "no embedded rendition", "could
// not decode" (HEIF and TIFF), `kAmbiguousNameError` (a text that may stand for
// another file) or the codec's text.
std::expected<std::string, std::string> render_detail_preview(AppHandle& app,
                                                              const std::string& path);

}  // namespace tavrek

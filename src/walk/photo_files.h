// Which files are photos and which decoding road each takes, by extension alone.
// Pure functions of a path: safe on any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tavrek {

// The extension of the last component, ASCII lower-cased: the part after its last
// ".", none when it holds no "." or its only "." is the first character (".jpg"),
// empty for "photo.". None when the extension is not valid UTF-8.
std::optional<std::string> lower_extension(const std::filesystem::path& path);

// One of the 23 photo extensions (jpg, jpeg, png, gif, bmp, tif, tiff, webp, avif,
// the 12 RAW ones, heic, heif).
bool is_photo_file(const std::filesystem::path& path);
// dng, arw, sr2, srf, cr2, cr3, nef, nrw, orf, rw2, raf, pef.
bool is_raw_file(const std::filesystem::path& path);
// heic, heif.
bool is_heif_file(const std::filesystem::path& path);

}  // namespace tavrek

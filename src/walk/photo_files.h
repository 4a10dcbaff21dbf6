// Which files are photos, which decoding road each takes, and which folders are
// photo-library or application bundles. Pure functions of a path's bytes: safe on
// any thread, no file is touched.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tavrek {

// The last component of `path`, ignoring trailing separators and "." components;
// none for an empty path, the root, or a path that ends in "..".
std::optional<std::string_view> last_component(std::string_view path);

// The extension of the last component, ASCII lower-cased: the part after its last
// ".", none when it holds no "." or its only "." is the first character (".jpg"),
// empty for "photo.". None when the extension is not valid UTF-8.
std::optional<std::string> lower_extension(const std::filesystem::path& path);

// One of the 23 photo extensions (jpg, jpeg, png, gif, bmp, tif, tiff, webp, avif,
// the 12 RAW ones, heic, heif), in any ASCII letter case.
bool is_photo_file(const std::filesystem::path& path);
// dng, arw, sr2, srf, cr2, cr3, nef, nrw, orf, rw2, raf, pef.
bool is_raw_file(const std::filesystem::path& path);
// heic, heif.
bool is_heif_file(const std::filesystem::path& path);

// True when the last component, as text and ASCII lower-cased, ends with
// .photoslibrary, .photolibrary, .aplibrary, .migratedaplibrary, .lrdata or .app;
// false when the path has no last component.
bool is_library_bundle(const std::filesystem::path& path);

// The photo and bundle tests on a bare file name, for the walk's inner loop.
bool is_photo_name(std::string_view name);
bool is_library_bundle_name(std::string_view name);

// True when `path` or any of its ancestors (taken lexically, up to the root or the
// start of a relative path) is a bundle.
bool lies_in_library_bundle(const std::filesystem::path& path);

}  // namespace tavrek

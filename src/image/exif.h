// EXIF through exiv2, from any container it reads (JPEG, TIFF and the RAW formats
// built on it, HEIF with BMFF support on, PNG, WebP). Every failure gives the
// fall-back value.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace tavrek {

// Orientation (tag 274) of the primary image when it is BYTE, SHORT or LONG with at
// least one value (a LONG keeps its low 16 bits); 1 otherwise.
std::uint16_t read_exif_orientation(const std::filesystem::path& path);
std::uint16_t read_exif_orientation(std::span<const std::uint8_t> bytes);

// The text exiv2 renders for DateTimeOriginal (tag 36867) of the primary image.
std::optional<std::string> read_exif_date_time_original(const std::filesystem::path& path);

}  // namespace tavrek

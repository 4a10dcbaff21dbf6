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

// Both of the above from one parse of bytes already read: the analysis holds a
// photo's bytes anyway, and the photo info then need not read the file again.
struct ExifFacts {
  std::uint16_t orientation = 1;
  std::optional<std::string> date_time_original;
};
ExifFacts read_exif_facts(std::span<const std::uint8_t> bytes);

}  // namespace tavrek

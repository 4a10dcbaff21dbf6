#include "image/exif.h"

#include <exiv2/exiv2.hpp>

namespace tavrek {
namespace {

std::uint16_t orientation_of(Exiv2::Image::AutoPtr image) {
  if (!image.get()) return 1;
  image->readMetadata();
  const Exiv2::ExifData& exif = image->exifData();
  const auto it = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
  if (it == exif.end() || it->count() < 1) return 1;
  switch (it->typeId()) {
    case Exiv2::unsignedByte:
    case Exiv2::unsignedShort:
    case Exiv2::unsignedLong:
      return static_cast<std::uint16_t>(static_cast<std::uint64_t>(it->toLong(0)) & 0xFFFF);
    default:
      return 1;
  }
}

}  // namespace

// exiv2 reports every problem by throwing; none of them is more than "no value".
std::uint16_t read_exif_orientation(const std::filesystem::path& path) {
  try {
    return orientation_of(Exiv2::ImageFactory::open(path.string()));
  } catch (...) {
    return 1;
  }
}

std::uint16_t read_exif_orientation(std::span<const std::uint8_t> bytes) {
  try {
    return orientation_of(Exiv2::ImageFactory::open(bytes.data(), static_cast<long>(bytes.size())));
  } catch (...) {
    return 1;
  }
}

std::optional<std::string> read_exif_date_time_original(const std::filesystem::path& path) {
  try {
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path.string());
    if (!image.get()) return std::nullopt;
    image->readMetadata();
    const Exiv2::ExifData& exif = image->exifData();
    const auto it = exif.findKey(Exiv2::ExifKey("Exif.Photo.DateTimeOriginal"));
    if (it == exif.end()) return std::nullopt;
    return it->toString();
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace tavrek

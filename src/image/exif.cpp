#include "image/exif.h"

#include <exiv2/exiv2.hpp>

#include <memory>

#include "image/file_bytes.h"
#include "image/image_libraries.h"

namespace tavrek {
namespace {

// exiv2 0.27 hands images over in a std::auto_ptr; they move into a unique_ptr at once.
using ImagePtr = std::unique_ptr<Exiv2::Image>;

// Only ever over bytes we read ourselves: exiv2 maps a file it opens by path
// (TIFF and the RAW formats on it), and a mapped file cut short while it is
// parsed ends the process with SIGBUS. Its MemIo reads our buffer in place.
ImagePtr open_image(std::span<const std::uint8_t> bytes) {
  return ImagePtr(Exiv2::ImageFactory::open(bytes.data(), static_cast<long>(bytes.size())).release());
}

// From metadata already read.
std::uint16_t orientation_of(const Exiv2::ExifData& exif) {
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

std::optional<std::string> date_time_original_of(const Exiv2::ExifData& exif) {
  const auto it = exif.findKey(Exiv2::ExifKey("Exif.Photo.DateTimeOriginal"));
  if (it == exif.end()) return std::nullopt;
  return it->toString();
}

}  // namespace

// exiv2 reports every problem by throwing; none of them is more than "no value".
std::uint16_t read_exif_orientation(const std::filesystem::path& path) {
  const auto bytes = read_file_bytes(path);
  return bytes ? read_exif_orientation(*bytes) : 1;
}

std::uint16_t read_exif_orientation(std::span<const std::uint8_t> bytes) { return read_exif_facts(bytes).orientation; }

std::optional<std::string> read_exif_date_time_original(const std::filesystem::path& path) {
  const auto bytes = read_file_bytes(path);
  if (!bytes) return std::nullopt;
  return read_exif_facts(*bytes).date_time_original;
}

ExifFacts read_exif_facts(std::span<const std::uint8_t> bytes) {
  init_image_libraries();
  ExifFacts facts;
  ImagePtr image;
  try {
    image = open_image(bytes);
    if (!image) return facts;
    image->readMetadata();
  } catch (...) {
    return facts;
  }
  // Apart, so that a tag exiv2 cannot render costs only that tag.
  const Exiv2::ExifData& exif = image->exifData();
  try {
    facts.orientation = orientation_of(exif);
  } catch (...) {
  }
  try {
    facts.date_time_original = date_time_original_of(exif);
  } catch (...) {
  }
  return facts;
}

}  // namespace tavrek

// HEIF/HEIC primary images through libheif, as 8-bit RGB. libheif applies the
// file's own rotation, mirroring and crop.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "image/picture.h"

struct heif_image;

namespace tavrek {

// Where the picture is 8 bits a sample, libheif's RGB planes as it computed
// them (asking it to interleave them costs a third of a 12 MP decode's time and
// memory); interleaved RGB where libheif first brings deeper samples to 8 bits.
using HeifPixels = std::variant<PixelView, RgbPlanes>;

// The decoded image, kept in libheif's own buffers (rows may be padded).
class HeifPicture {
 public:
  struct Release {
    void operator()(heif_image* i) const;
  };
  using Image = std::unique_ptr<heif_image, Release>;

  explicit HeifPicture(Image image, HeifPixels pixels);
  const HeifPixels& pixels() const { return pixels_; }
  std::uint32_t width() const;
  std::uint32_t height() const;
  // Interleaved RGB, made from the planes where needed.
  Picture rgb() const;

 private:
  Image image_;
  HeifPixels pixels_;
};

// `threads`: how many threads libheif may spread the tiles of a grid image over,
// and how many libde265 may decode one HEVC picture with (0 or 1: the calling
// thread and libheif's own decoder). Refuses a picture over the allocation limit.
std::expected<HeifPicture, std::string> decode_heif_bytes(std::span<const std::uint8_t> bytes, int threads);

// The orientation still to apply to a decoded HEIF picture: 1 when the primary
// item carries its own rotation or mirror (libheif has applied it), else the
// EXIF Orientation, which is then the only statement of how the picture stands.
std::uint16_t heif_remaining_orientation(std::span<const std::uint8_t> bytes);
// The same, given the EXIF orientation already read from `bytes`.
std::uint16_t heif_remaining_orientation(std::span<const std::uint8_t> bytes, std::uint16_t exif_orientation);

// The file read whole, then decoded; nothing on any failure.
std::optional<HeifPicture> decode_heif(const std::filesystem::path& path, int threads = 0);

}  // namespace tavrek

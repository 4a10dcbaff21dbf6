// HEIF/HEIC primary images through libheif, as interleaved 8-bit RGB. libheif
// applies the file's own rotation, mirroring and crop.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "image/picture.h"

struct heif_image;

namespace tavrek {

// The decoded image, kept in libheif's own buffer (rows may be padded).
class HeifPicture {
 public:
  explicit HeifPicture(heif_image* image, PixelView view);
  PixelView view() const { return view_; }

 private:
  struct Release {
    void operator()(heif_image* i) const;
  };
  std::unique_ptr<heif_image, Release> image_;
  PixelView view_;
};

// `threads`: how many threads libheif may spread the tiles of a grid image over,
// and how many libde265 may decode one HEVC picture with (0 or 1: the calling
// thread and libheif's own decoder). Refuses a picture over the allocation limit.
std::expected<HeifPicture, std::string> decode_heif_bytes(std::span<const std::uint8_t> bytes, int threads);

// The orientation still to apply to a decoded HEIF picture: 1 when the primary
// item carries its own rotation or mirror (libheif has applied it), else the
// EXIF Orientation, which is then the only statement of how the picture stands.
std::uint16_t heif_remaining_orientation(std::span<const std::uint8_t> bytes);

// The file read whole, then decoded; nothing on any failure.
std::optional<HeifPicture> decode_heif(const std::filesystem::path& path, int threads = 0);

}  // namespace tavrek

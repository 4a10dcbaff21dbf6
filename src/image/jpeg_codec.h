// JPEG through libjpeg-turbo: header reads and encoding by TurboJPEG, whole
// decodes by the scanline reader of jpeg_rows.h. Errors carry the library's
// own text.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "image/picture.h"

namespace tavrek {

struct JpegHeader {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool grey = false;  // one component: decoded as 1 channel
};

std::expected<JpegHeader, std::string> read_jpeg_header(std::span<const std::uint8_t> bytes);

// Grey JPEGs give 1 channel, every other one RGB. Refused before any large
// allocation when the picture and, for a file of several scans, libjpeg's
// coefficient arrays would exceed the allocation limit.
std::expected<Picture, std::string> decode_jpeg(std::span<const std::uint8_t> bytes);

// Encodes 8-bit grey or RGB (other layouts are refused) at the given quality.
std::expected<std::vector<std::uint8_t>, std::string> encode_jpeg(const PixelView& pixels, int quality);

}  // namespace tavrek

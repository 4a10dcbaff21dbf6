// JPEG through libjpeg-turbo's TurboJPEG: header reads, decoding (optionally at a
// reduced DCT scale) and encoding. Errors carry TurboJPEG's own text.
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

// A DCT scale num/denom; 1/1 is the full size.
struct JpegScale {
  int num = 1;
  int denom = 1;
  std::uint32_t apply(std::uint32_t side) const {
    return static_cast<std::uint32_t>((std::uint64_t{side} * num + denom - 1) / denom);
  }
};

std::expected<JpegHeader, std::string> read_jpeg_header(std::span<const std::uint8_t> bytes);

// The reduced scales TurboJPEG offers below 1/1 that take its fast paths
// (1/8, 1/4, 1/2), smallest first.
std::vector<JpegScale> jpeg_reducing_scales();

// Grey JPEGs give 1 channel, every other one RGB. Refused before any allocation
// when the full-size picture would exceed the allocation limit, whatever `scale`
// is, so a reduced decode accepts exactly the files a full one does.
std::expected<Picture, std::string> decode_jpeg(std::span<const std::uint8_t> bytes,
                                                JpegScale scale = {});

// Encodes 8-bit grey or RGB (other layouts are refused) at the given quality.
std::expected<std::vector<std::uint8_t>, std::string> encode_jpeg(const PixelView& pixels, int quality);

}  // namespace tavrek

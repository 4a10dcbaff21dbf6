// The walk over a RAW file's TIFF directories: the capture time, the size of the
// largest directory and the orientation. Bounded for hostile input: at most 32
// distinct directories and 16 SubIFDs per entry; every read stays in the data.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "image/image_analysis.h"

namespace tavrek {

struct RawTiffInfo {
  std::optional<std::int64_t> taken;          // the last DateTimeOriginal met that parses, UTC
  std::optional<ImageSize> size;              // of the directory with the largest width × height
  std::optional<std::uint16_t> orientation;   // the first SHORT Orientation met
};

RawTiffInfo parse_raw_tiff(std::span<const std::uint8_t> bytes);

}  // namespace tavrek

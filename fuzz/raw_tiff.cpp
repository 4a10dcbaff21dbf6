// libFuzzer target: the RAW file's TIFF directory walk on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "image/raw_tiff.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const tavrek::RawTiffInfo info = tavrek::parse_raw_tiff(std::span(data, size));
  if (info.size && info.size->width == 0 && info.size->height == 0) __builtin_trap();  // a size needs an area
  return 0;
}

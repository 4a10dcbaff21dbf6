// libFuzzer target: the search for the largest embedded JPEG; the part it
// returns must lie in the input and start with a JPEG marker.
#include <cstddef>
#include <cstdint>
#include <span>

#include "image/embedded_jpeg.h"
#include "image/jpeg_rows.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  if (const auto found = tavrek::find_embedded_jpeg(bytes)) {
    if (found->data() < data || found->data() + found->size() != data + size) __builtin_trap();
    if (found->size() < 1024 || (*found)[0] != 0xFF || (*found)[1] != 0xD8 || (*found)[2] != 0xFF) __builtin_trap();
    // The winner's first rows decode or fail cleanly under the allocation limit.
    if (auto rows = tavrek::JpegRows::open(*found)) {
      for (int i = 0; i < 4; ++i) {
        const auto band = rows->next_band();
        if (!band || band->height == 0) break;
      }
    }
  }
  return 0;
}

// libFuzzer target: the image-header size reader (JPEG, PNG, GIF, BMP, TIFF,
// WebP, ISO-BMFF) on arbitrary bytes, and the BMFF primary-item reader.
#include <cstddef>
#include <cstdint>
#include <span>

#include "image/bmff.h"
#include "info/header_size.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  (void)tavrek::read_header_size(bytes);
  (void)tavrek::read_bmff_primary(bytes);
  (void)tavrek::is_heif_family(bytes);
  return 0;
}

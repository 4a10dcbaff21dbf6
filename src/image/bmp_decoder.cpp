// stb_image serves BMP only; every other format of it is compiled out.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#define STBI_NO_HDR
#define STBI_NO_LINEAR
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

#include <cstdlib>
#include <memory>
#include <cstring>

#include "image/image_decoders.h"

namespace tavrek {

// The header is read first, so a picture beyond the allocation limit is refused before stb_image
// allocates its pixels.
DecodeResult decode_bmp(std::span<const std::uint8_t> bytes) {
  // stb_image takes the length as an int, so a larger span is refused rather than truncated.
  if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) return std::unexpected("BMP file too large");
  const int len = static_cast<int>(bytes.size());
  int w = 0, h = 0, c = 0;
  if (!stbi_info_from_memory(bytes.data(), len, &w, &h, &c)) return std::unexpected("not a BMP file this decoder reads");
  if (!fits_allocation_limit(w, h, c)) return std::unexpected(allocation_limit_text());
  // Asking for 0 channels keeps the file's own count in c; stbi_image_free releases the buffer on
  // every return.
  std::unique_ptr<stbi_uc, void (*)(void*)> px(stbi_load_from_memory(bytes.data(), len, &w, &h, &c, 0), stbi_image_free);
  if (!px) return std::unexpected("BMP decoding failed");
  Picture p = Picture::unset(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), static_cast<std::uint32_t>(c));
  // stb_image returns w × h × c bytes with packed rows, copied as they are.
  std::memcpy(p.pixels.data(), px.get(), p.pixels.size());
  return p;
}

}  // namespace tavrek

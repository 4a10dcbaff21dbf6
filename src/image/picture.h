// Decoded pictures: 8 bits per sample, interleaved, rows top to bottom.
// Decoders bring every layout to 8 bits (16-bit and float samples are scaled);
// the channel count keeps the layout: 1 grey, 2 grey+alpha, 3 RGB, 4 RGBA.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/pixel_buffer.h"

namespace tavrek {

// Read-only pixels owned elsewhere (a `Picture`, or a decoder's own buffer whose
// rows may be padded).
struct PixelView {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t channels = 0;
  std::size_t stride = 0;  // bytes from one row to the next
  const std::uint8_t* data = nullptr;

  const std::uint8_t* row(std::uint32_t y) const { return data + y * stride; }
};

// RGB as three one-channel planes of the same size: libheif's layout before
// it interleaves, which analysis can read as it is.
struct RgbPlanes {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  PixelView plane[3];  // R, G, B
};

struct Picture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t channels = 0;
  PixelBuffer pixels;  // width * height * channels bytes, no padding

  Picture() = default;
  // Every sample 0.
  Picture(std::uint32_t w, std::uint32_t h, std::uint32_t c)
      : width(w), height(h), channels(c), pixels(std::size_t{w} * h * c, 0) {}

  // Samples unset, for a maker that writes every one of them.
  static Picture unset(std::uint32_t w, std::uint32_t h, std::uint32_t c) {
    Picture p;
    p.width = w, p.height = h, p.channels = c;
    p.pixels.resize(std::size_t{w} * h * c);
    return p;
  }

  std::size_t row_bytes() const { return std::size_t{width} * channels; }
  const std::uint8_t* row(std::uint32_t y) const { return pixels.data() + y * row_bytes(); }
  std::uint8_t* row(std::uint32_t y) { return pixels.data() + y * row_bytes(); }
  PixelView view() const { return {width, height, channels, row_bytes(), pixels.data()}; }
};

// Every decode refuses a picture whose pixels would need more than this.
inline constexpr std::uint64_t kAllocationLimit = 512ull * 1024 * 1024;

// True when width * height * channels bytes are non-zero and stay within the
// allocation limit; decoders call this with the header's size before allocating.
inline bool fits_allocation_limit(std::uint64_t width, std::uint64_t height, std::uint64_t channels) {
  if (width == 0 || height == 0 || channels == 0) return false;
  if (width > kAllocationLimit || height > kAllocationLimit) return false;
  return width * height <= kAllocationLimit / channels;
}

}  // namespace tavrek

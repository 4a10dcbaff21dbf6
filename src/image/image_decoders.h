// The decoders of the formats other than JPEG, each bringing its picture to 8 bits
// per sample and refusing, before it allocates the pixels, a picture whose header
// declares more than the allocation limit. Errors are the decoder's text.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

#include "image/picture.h"

namespace tavrek {

using DecodeResult = std::expected<Picture, std::string>;

DecodeResult decode_png_file(const std::filesystem::path& path);
// The first frame, on a canvas of the logical screen's size (RGBA).
DecodeResult decode_gif_file(const std::filesystem::path& path);

// What a decode will hold, found by reading the file as its decoder does, up to
// where the pixels begin: the picture's pixel count and the bytes the decode
// holds at once. An error where the decode fails before it allocates (the
// allocation limit among others).
struct DecodeNeed {
  std::uint64_t pixels = 0;
  std::uint64_t bytes = 0;
};
// The canvas of the first frame, as giflib reads the file (the frame's own
// indices, read before the canvas is made, are within the analysis's share).
std::expected<DecodeNeed, std::string> gif_decode_need(const std::filesystem::path& path);
// The first directory's pixels in their stored order (RGBA); the caller turns them upright.
DecodeResult decode_tiff_file(const std::filesystem::path& path);
// The first frame of an animation (RGBA), else the still picture.
DecodeResult decode_webp(std::span<const std::uint8_t> bytes);
DecodeResult decode_bmp(std::span<const std::uint8_t> bytes);

inline std::string allocation_limit_text() { return "image is larger than the allocation limit"; }

}  // namespace tavrek

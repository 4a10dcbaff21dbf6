// The pixel size a file's header states, with the format told by its content, not
// its name: JPEG (SOF), PNG (IHDR), GIF (logical screen), BMP, TIFF and the RAW
// formats built on it (IFD0), WebP (VP8, VP8L, VP8X) and the HEIF family (HEIF,
// HEIC, AVIF: the primary item's `ispe`). Reads only what the header needs.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "image/image_analysis.h"

namespace tavrek {

struct HeaderFacts {
  HeaderFacts(ImageSize s, bool progressive = false) : size(s), progressive_jpeg(progressive) {}
  ImageSize size;
  bool progressive_jpeg;  // a JPEG whose frame is progressive
  bool heif_grid = false;  // a HEIF whose primary item is a grid of tiles
  std::optional<ImageSize> grid_output;  // that grid's output size, when its descriptor was found
};

std::expected<HeaderFacts, std::string> read_header_facts(const std::filesystem::path& path);
std::expected<ImageSize, std::string> read_header_size(const std::filesystem::path& path);
std::expected<ImageSize, std::string> read_header_size(std::span<const std::uint8_t> bytes);

}  // namespace tavrek

// The JPEG rendition a camera stores inside a RAW file: of every start-of-image
// marker with at least 1024 bytes after it whose header TurboJPEG accepts, the one
// with the most pixels (the earliest on a tie).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace tavrek {

// The bytes from the chosen marker to the end of the data; the decoder stops at
// the picture's end, so what follows does no harm.
std::optional<std::span<const std::uint8_t>> find_embedded_jpeg(std::span<const std::uint8_t> bytes);

}  // namespace tavrek

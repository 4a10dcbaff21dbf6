// The JPEG rendition a camera stores inside a RAW file: of every start-of-image
// marker with at least 1024 bytes after it whose header TurboJPEG accepts, the one
// with the most pixels (the earliest on a tie).
//
// Each start's header is first read by a marker walk of our own that stops at
// the scan header, or at the first byte where a marker should start and none
// does, so a start costs its header and not the rest of the file (a file packed
// with false starts would otherwise cost the square of its length). Only a start
// that would beat the one chosen so far is then shown to TurboJPEG, and only
// the header the walk found.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace tavrek {

class Cancel;

// The bytes from the chosen marker to the end of the data; the decoder stops at
// the picture's end, so what follows does no harm. With `cancel`, the search
// ends with nothing once it is set, checked between starts.
std::optional<std::span<const std::uint8_t>> find_embedded_jpeg(std::span<const std::uint8_t> bytes,
                                                                const Cancel* cancel = nullptr);

}  // namespace tavrek

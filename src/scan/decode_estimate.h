// What analysing one photo will take, estimated before it is decoded from the
// file's length and what its decoder will make of it, read the way the decoder
// reads the file (giflib's first frame, libtiff's first directory, a HEIF
// grid's output size) or, for the other kinds, from the header: the memory its
// decode holds at its peak, and roughly how long it runs. Phase 2 keeps the sum of the needs of the
// decodes in flight under a budget, so that a few full-size HEIC photos decoded
// at once cannot take the machine's memory, and starts the longest first.
#pragma once

#include <cstdint>
#include <filesystem>

namespace tavrek {

struct DecodeEstimate {
  std::uint64_t need = 0;  // bytes; `kUnknownNeed` when no estimate can be made
  std::uint64_t cost = 0;  // nanoseconds of one core, roughly
};

// The need of a file whose decode cannot be foreseen (its header cannot be
// read, yet its decoder may still make something of it): the caller counts it
// as its largest budget, so such a file decodes with no other large one.
inline constexpr std::uint64_t kUnknownNeed = UINT64_MAX;

DecodeEstimate estimate_decode(const std::filesystem::path& path, std::uint64_t file_length);

}  // namespace tavrek

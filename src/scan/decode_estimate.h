// What analysing one photo will take, estimated before it is decoded from the
// file's length and what its header says: the memory its decode holds at its
// peak, and roughly how long it runs. Phase 2 keeps the sum of the needs of the
// decodes in flight under a budget, so that a few full-size HEIC photos decoded
// at once cannot take the machine's memory, and starts the longest first.
#pragma once

#include <cstdint>
#include <filesystem>

namespace tavrek {

struct DecodeEstimate {
  std::uint64_t need = 0;  // bytes
  std::uint64_t cost = 0;  // nanoseconds of one core, roughly
};

DecodeEstimate estimate_decode(const std::filesystem::path& path, std::uint64_t file_length);

}  // namespace tavrek

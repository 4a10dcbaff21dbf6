// How much memory analysing one photo takes at its peak, estimated before it is
// decoded from the file's length and what its header says. Phase 2 keeps the
// sum of the estimates of the decodes in flight under a budget, so that a few
// full-size HEIC photos decoded at once cannot take the machine's memory.
#pragma once

#include <cstdint>
#include <filesystem>

namespace tavrek {

std::uint64_t decode_memory_need(const std::filesystem::path& path, std::uint64_t file_length);

}  // namespace tavrek

// Whole-file reads for the decoders that work from memory, with the system's
// error text ("<description> (os error <n>)") on failure.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace tavrek {

std::string system_error_text(int error_number);

std::expected<std::vector<std::uint8_t>, std::string> read_file_bytes(const std::filesystem::path& path);

// The whole content of an open file from its first byte, read with pread so
// the descriptor's offset stays where it was (the file may still be served
// from it afterwards).
std::expected<std::vector<std::uint8_t>, std::string> read_descriptor_bytes(int fd);

}  // namespace tavrek

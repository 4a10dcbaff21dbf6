// SHA-256 digests as 64 lower-case hexadecimal digits: of a file's content
// (the exact-copy test and nothing else reads files here) and of a text (the
// names of cache and preview files).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <system_error>

#include "sha256/sha256_compress.h"

namespace tavrek {

// One digest being computed. Whole blocks are compressed straight from the
// caller's bytes; only a tail of under 64 bytes is ever copied.
class Sha256 {
 public:
  explicit Sha256(CompressFn compress = sha256_compress) : compress_(compress) {}

  void update(const void* data, std::size_t size);
  void update(std::string_view s) { update(s.data(), s.size()); }
  // Pads, compresses the last block(s) and gives the digest; the hasher is spent.
  std::array<unsigned char, 32> finish();

 private:
  CompressFn compress_;
  std::uint32_t state_[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                             0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  unsigned char partial_[64] = {};
  std::uint8_t fill_ = 0;
  std::uint64_t blocks_ = 0;
};

// 64 lower-case hexadecimal digits, two per byte, high half first.
std::string digest_hex(const std::array<unsigned char, 32>& digest);

// The digest of the file's whole content, read in 1 MiB pieces; the error of the
// open or of the first read that fails otherwise. Other processes may open,
// rename or delete the file meanwhile.
std::expected<std::string, std::error_code> content_sha256(const std::filesystem::path& path,
                                                           CompressFn compress = sha256_compress);

// The digest of the UTF-8 bytes of a text, or of several pieces joined.
std::string text_sha256(std::string_view text);
std::string text_sha256(std::initializer_list<std::string_view> pieces);

}  // namespace tavrek

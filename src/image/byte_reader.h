// Bounds-checked reads of 16- and 32-bit numbers from a byte span in either byte
// order. Every read says whether the bytes lay wholly inside the span.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace tavrek {

class ByteReader {
 public:
  ByteReader(std::span<const std::uint8_t> bytes, bool big_endian) : b_(bytes), big_(big_endian) {}

  std::size_t size() const { return b_.size(); }
  bool contains(std::uint64_t pos, std::uint64_t n) const { return pos <= b_.size() && n <= b_.size() - pos; }

  std::optional<std::uint16_t> u16(std::uint64_t pos) const {
    if (!contains(pos, 2)) return std::nullopt;
    const std::uint8_t* p = b_.data() + pos;
    return static_cast<std::uint16_t>(big_ ? (p[0] << 8 | p[1]) : (p[1] << 8 | p[0]));
  }
  std::optional<std::uint32_t> u32(std::uint64_t pos) const {
    if (!contains(pos, 4)) return std::nullopt;
    const std::uint8_t* p = b_.data() + pos;
    return big_ ? (std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3])
                : (std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0]);
  }

 private:
  std::span<const std::uint8_t> b_;
  bool big_;
};

}  // namespace tavrek

// A PNG that declares far more pixels than its few bytes hold: a palette picture
// whose rows are all index 0, deflated as back-references of 258 bytes each, so a
// 20000 × 20000 picture takes about 2.5 MB on disk and 1.2 GB as RGB.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavrek::testing {

class BitWriter {
 public:
  // `n` bits of `v`, least significant first (deflate's order for extra bits).
  void bits(std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) bit((v >> i) & 1);
  }
  // A Huffman code, most significant bit first.
  void code(std::uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) bit((v >> i) & 1);
  }
  std::vector<std::uint8_t> done() {
    if (used_) out_.push_back(cur_);
    return out_;
  }

 private:
  void bit(std::uint32_t b) {
    cur_ |= static_cast<std::uint8_t>(b << used_);
    if (++used_ == 8) out_.push_back(cur_), cur_ = 0, used_ = 0;
  }
  std::vector<std::uint8_t> out_;
  std::uint8_t cur_ = 0;
  int used_ = 0;
};

inline std::uint32_t crc32_of(const std::uint8_t* p, std::size_t n) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return c ^ 0xFFFFFFFFu;
}

// A zlib stream of `n` zero bytes (n >= 1) in one block with the fixed codes.
inline std::vector<std::uint8_t> zlib_zeros(std::uint64_t n) {
  BitWriter w;
  w.bits(1, 1);      // final block
  w.bits(1, 2);      // fixed Huffman codes
  w.code(0x30, 8);   // literal 0
  std::uint64_t left = n - 1;
  while (left >= 258) {
    w.code(0xC5, 8);  // length 258 (code 285)
    w.code(0, 5);     // distance 1
    left -= 258;
  }
  while (left--) w.code(0x30, 8);
  w.code(0, 7);  // end of block
  std::vector<std::uint8_t> out = {0x78, 0x01};
  const auto body = w.done();
  out.insert(out.end(), body.begin(), body.end());
  const std::uint32_t adler = static_cast<std::uint32_t>((n % 65521) << 16 | 1);
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(adler >> s));
  return out;
}

inline void png_chunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data) {
  const auto be32 = [&](std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
  };
  be32(static_cast<std::uint32_t>(data.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  be32(crc32_of(out.data() + start, out.size() - start));
}

inline std::vector<std::uint8_t> palette_png_of_zeros(std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<std::uint8_t> ihdr;
  for (std::uint32_t v : {w, h}) {
    for (int s = 24; s >= 0; s -= 8) ihdr.push_back(static_cast<std::uint8_t>(v >> s));
  }
  ihdr.insert(ihdr.end(), {8, 3, 0, 0, 0});  // 8-bit palette, no interlace
  png_chunk(out, "IHDR", ihdr);
  png_chunk(out, "PLTE", {10, 200, 30});
  png_chunk(out, "IDAT", zlib_zeros(std::uint64_t{h} * (std::uint64_t{w} + 1)));
  png_chunk(out, "IEND", {});
  return out;
}

}  // namespace tavrek::testing

// libFuzzer target: the whole-file PNG decoder, on the bytes as they come and
// on a well-formed file built around them (so that mutations reach the row
// filters past the CRC and zlib checks): it must refuse or decode, never read
// or write outside its buffers.
#include <libdeflate.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/plain_png.h"

namespace {

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}

void chunk(std::vector<std::uint8_t>& out, const char* type, const std::uint8_t* data, std::size_t n) {
  put32(out, static_cast<std::uint32_t>(n));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data, data + n);
  put32(out, libdeflate_crc32(0, out.data() + start, n + 4));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)tavrek::decode_plain_png(std::vector<std::uint8_t>(data, data + size));
  if (size < 4) return 0;
  // width, height, colour type, IDAT piece length; then the filtered rows.
  const std::uint32_t width = data[0] % 64 + 1, height = data[1] % 64 + 1;
  const std::uint8_t colours[] = {0, 2, 4, 6, 3};
  const std::uint8_t colour = colours[data[2] % 5];
  const std::size_t piece = data[3] + 1u;
  std::vector<std::uint8_t> raw(data + 4, data + size);
  static libdeflate_compressor* compressor = libdeflate_alloc_compressor(1);
  std::vector<std::uint8_t> z(libdeflate_zlib_compress_bound(compressor, raw.size()));
  z.resize(libdeflate_zlib_compress(compressor, raw.data(), raw.size(), z.data(), z.size()));
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> ihdr;
  put32(ihdr, width);
  put32(ihdr, height);
  ihdr.insert(ihdr.end(), {8, colour, 0, 0, 0});
  chunk(png, "IHDR", ihdr.data(), ihdr.size());
  for (std::size_t at = 0; at < z.size(); at += piece) chunk(png, "IDAT", z.data() + at, std::min(piece, z.size() - at));
  chunk(png, "IEND", nullptr, 0);
  (void)tavrek::decode_plain_png(std::move(png));
  return 0;
}

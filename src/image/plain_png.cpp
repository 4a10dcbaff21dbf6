#include "image/plain_png.h"

#include <libdeflate.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "image/byte_reader.h"

namespace tavrek {
namespace {

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// libpng's default limit on either side; past it the file goes to libpng to be refused.
constexpr std::uint32_t kMaxSide = 1'000'000;

struct DecompressorDeleter {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

std::uint8_t paeth(int a, int b, int c) {
  const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
  return static_cast<std::uint8_t>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// One row's filter undone, for `Bpp` bytes a pixel: the filtered bytes `src`
// become the row at `dst`, which may lie up to the row's start below `src`
// (each byte is read before anything is written over it); `up` is the row
// above, already undone.
template <std::size_t Bpp>
void unfilter_plain(std::uint8_t type, const std::uint8_t* src, std::uint8_t* dst, const std::uint8_t* up,
                    std::size_t n) {
  switch (type) {
    case 0: std::memmove(dst, src, n); break;
    case 1:
      for (std::size_t i = 0; i < n; ++i) dst[i] = static_cast<std::uint8_t>(src[i] + (i >= Bpp ? dst[i - Bpp] : 0));
      break;
    case 2:
      for (std::size_t i = 0; i < n; ++i) dst[i] = static_cast<std::uint8_t>(src[i] + up[i]);
      break;
    case 3:
      for (std::size_t i = 0; i < Bpp; ++i) dst[i] = static_cast<std::uint8_t>(src[i] + (up[i] >> 1));
      for (std::size_t i = Bpp; i < n; ++i) dst[i] = static_cast<std::uint8_t>(src[i] + ((dst[i - Bpp] + up[i]) >> 1));
      break;
    default:
      for (std::size_t i = 0; i < Bpp; ++i) dst[i] = static_cast<std::uint8_t>(src[i] + up[i]);
      for (std::size_t i = Bpp; i < n; ++i) {
        dst[i] = static_cast<std::uint8_t>(src[i] + paeth(dst[i - Bpp], up[i], up[i - Bpp]));
      }
      break;
  }
}

// False for an unknown filter type.
bool unfilter_row(std::uint8_t type, const std::uint8_t* src, std::uint8_t* dst, const std::uint8_t* up,
                  std::size_t n, std::size_t bpp) {
  if (type > 4) return false;
  switch (bpp) {
    case 1: unfilter_plain<1>(type, src, dst, up, n); break;
    case 2: unfilter_plain<2>(type, src, dst, up, n); break;
    case 3: unfilter_plain<3>(type, src, dst, up, n); break;
    default: unfilter_plain<4>(type, src, dst, up, n); break;
  }
  return true;
}

}  // namespace

std::optional<Picture> decode_plain_png(std::vector<std::uint8_t> bytes) {
  const std::span<const std::uint8_t> b(bytes);
  const ByteReader r(b, true);
  if (b.size() < 8 || std::memcmp(b.data(), kSignature, 8) != 0) return std::nullopt;
  std::uint32_t width = 0, height = 0, channels = 0;
  std::size_t compressed = 0;  // IDAT payloads, moved to the front of `bytes`
  bool seen_idat = false, idat_ended = false, ended = false;
  for (std::uint64_t pos = 8; pos + 12 <= b.size() && !ended;) {
    const std::uint32_t length = *r.u32(pos);
    if (length > b.size() - pos - 12) return std::nullopt;
    const std::uint8_t* type = b.data() + pos + 4;
    const std::uint8_t* data = type + 4;
    const bool critical = (type[0] & 0x20) == 0;
    if (critical && libdeflate_crc32(0, type, length + 4) != *r.u32(pos + 8 + length)) return std::nullopt;
    const auto is = [&](const char* name) { return std::memcmp(type, name, 4) == 0; };
    if (is("IDAT")) {
      if (idat_ended || width == 0) return std::nullopt;
      seen_idat = true;
      std::memmove(bytes.data() + compressed, data, length);
      compressed += length;
    } else {
      if (seen_idat) idat_ended = true;
      if (is("IHDR")) {
        if (pos != 8 || length != 13) return std::nullopt;
        width = *r.u32(pos + 8);
        height = *r.u32(pos + 12);
        const std::uint8_t depth = data[8], colour = data[9];
        if (depth != 8 || data[10] != 0 || data[11] != 0 || data[12] != 0) return std::nullopt;
        channels = colour == 0 ? 1 : colour == 4 ? 2 : colour == 2 ? 3 : colour == 6 ? 4 : 0;
        if (channels == 0 || width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) return std::nullopt;
      } else if (is("tRNS") || is("PLTE")) {
        return std::nullopt;
      } else if (is("IEND")) {
        ended = true;
      } else if (critical) {
        return std::nullopt;
      }
    }
    pos += std::uint64_t{length} + 12;
  }
  if (!seen_idat || !ended) return std::nullopt;
  if (!fits_allocation_limit(width, height, channels)) return std::nullopt;  // libpng refuses it

  const std::size_t row_bytes = std::size_t{width} * channels;
  const std::size_t stride = row_bytes + 1;
  Picture p;
  p.width = width, p.height = height, p.channels = channels;
  p.pixels.resize(stride * height);
  const std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> inflater(libdeflate_alloc_decompressor());
  if (!inflater) return std::nullopt;
  std::size_t produced = 0;
  if (libdeflate_zlib_decompress(inflater.get(), bytes.data(), compressed, p.pixels.data(), p.pixels.size(),
                                 &produced) != LIBDEFLATE_SUCCESS ||
      produced != p.pixels.size()) {
    return std::nullopt;
  }
  bytes = {};
  // Each row undone into its place in the picture, y + 1 bytes below its
  // filtered bytes (the filter bytes of the rows above drop out). The first
  // row's row above is zeros.
  const std::vector<std::uint8_t> zeros(row_bytes, 0);
  std::uint8_t* base = p.pixels.data();
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* filtered = base + y * stride;
    const std::uint8_t* up = y ? base + std::size_t{y - 1} * row_bytes : zeros.data();
    if (!unfilter_row(filtered[0], filtered + 1, base + y * row_bytes, up, row_bytes, channels)) return std::nullopt;
  }
  p.pixels.resize(row_bytes * height);
  return p;
}

}  // namespace tavrek

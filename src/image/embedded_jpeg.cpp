#include "image/embedded_jpeg.h"

#include <cstring>

#include "image/jpeg_codec.h"

namespace tavrek {
namespace {

constexpr std::size_t kLeastTail = 1024;
constexpr unsigned char kMarker[3] = {0xFF, 0xD8, 0xFF};

}  // namespace

std::optional<std::span<const std::uint8_t>> find_embedded_jpeg(std::span<const std::uint8_t> bytes) {
  std::optional<std::size_t> chosen;
  std::uint64_t chosen_area = 0;
  const std::size_t len = bytes.size();
  std::size_t p = 0;
  // A start found at p leaves len - p bytes; one that leaves fewer than 1024 is
  // never tried, so the search can end there.
  while (len >= kLeastTail && p <= len - kLeastTail) {
    const void* hit = memmem(bytes.data() + p, len - p, kMarker, sizeof kMarker);
    if (!hit) break;
    p = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - bytes.data());
    if (len - p < kLeastTail) break;
    if (auto h = read_jpeg_header(bytes.subspan(p))) {
      const std::uint64_t area = std::uint64_t{h->width} * h->height;
      if (!chosen || area > chosen_area) {
        chosen = p;
        chosen_area = area;
      }
    }
    p += 3;
  }
  if (!chosen) return std::nullopt;
  return bytes.subspan(*chosen);
}

}  // namespace tavrek

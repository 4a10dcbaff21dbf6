#include "image/embedded_jpeg.h"

#include <cstring>

#include "image/jpeg_codec.h"
#include "state/scan_state.h"

namespace tavrek {
namespace {

constexpr std::size_t kLeastTail = 1024;
constexpr unsigned char kMarker[3] = {0xFF, 0xD8, 0xFF};

struct WalkedHeader {
  std::uint64_t area = 0;  // width × height of the frame header
  std::size_t end = 0;     // one past the scan header, counted from the start
};

std::uint32_t be16(const std::uint8_t* p) { return std::uint32_t{p[0]} << 8 | p[1]; }

// A camera's JPEG has a dozen or two markers before its scan. Segments can nest
// false starts inside them whose walks run on through every later segment of
// the file; the bound keeps each walk to a header's length.
constexpr int kMostHeaderMarkers = 64;
// Fill bytes before the markers of a header: encoders write one or two where
// they write any.
constexpr std::size_t kMostFillBytes = 64;

// The markers from the start of image at `s[0]` to the end of the first scan
// header, the way libjpeg reads them up to there. None when a marker is missing
// where one must start, a segment is cut short, the image ends or a second start
// of image comes first, there is no frame header before the scan, or the header
// holds more than `kMostHeaderMarkers` markers or `kMostFillBytes` fill bytes.
std::optional<WalkedHeader> walk_header(std::span<const std::uint8_t> s) {
  const std::uint8_t* b = s.data();
  const std::size_t n = s.size();
  std::size_t pos = 2;
  std::optional<std::uint64_t> area;
  std::size_t fill = 0;
  for (int markers = 0; pos + 1 < n && markers < kMostHeaderMarkers; ++markers) {
    if (b[pos] != 0xFF) return std::nullopt;
    for (; pos + 1 < n && b[pos + 1] == 0xFF; ++pos) {
      if (++fill > kMostFillBytes) return std::nullopt;
    }
    if (pos + 1 >= n) return std::nullopt;
    const std::uint8_t m = b[pos + 1];
    pos += 2;
    if (m == 0x01 || (m >= 0xD0 && m <= 0xD7)) continue;  // markers without a length
    if (m == 0x00 || m == 0xD8 || m == 0xD9) return std::nullopt;
    if (pos + 2 > n) return std::nullopt;
    const std::uint32_t len = be16(b + pos);
    if (len < 2 || len > n - pos) return std::nullopt;
    if (m == 0xDA) {
      if (!area) return std::nullopt;
      return WalkedHeader{*area, pos + len};
    }
    const bool frame = m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
    if (frame) {
      if (area || len < 8) return std::nullopt;
      area = std::uint64_t{be16(b + pos + 3)} * be16(b + pos + 5);
    }
    pos += len;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::span<const std::uint8_t>> find_embedded_jpeg(std::span<const std::uint8_t> bytes,
                                                                const Cancel* cancel) {
  std::optional<std::size_t> chosen;
  std::uint64_t chosen_area = 0;
  const std::size_t len = bytes.size();
  std::size_t p = 0;
  // A start found at p leaves len - p bytes; one that leaves fewer than 1024 is
  // never tried, so the search can end there.
  while (len >= kLeastTail && p <= len - kLeastTail) {
    if (cancel && cancel->load()) return std::nullopt;
    const void* hit = memmem(bytes.data() + p, len - p, kMarker, sizeof kMarker);
    if (!hit) break;
    p = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - bytes.data());
    if (len - p < kLeastTail) break;
    const auto walked = walk_header(bytes.subspan(p));
    // TurboJPEG reads no further than the scan header, so the header alone gives
    // its answer; and it may only refuse what the walk let through.
    if (walked && (!chosen || walked->area > chosen_area)) {
      if (auto h = read_jpeg_header(bytes.subspan(p, walked->end))) {
        const std::uint64_t area = std::uint64_t{h->width} * h->height;
        if (!chosen || area > chosen_area) {
          chosen = p;
          chosen_area = area;
        }
      }
    }
    p += 3;
  }
  if (!chosen) return std::nullopt;
  return bytes.subspan(*chosen);
}

}  // namespace tavrek

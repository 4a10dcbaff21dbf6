#include "scan/decode_need.h"

#include "image/decode_scale.h"
#include "info/header_size.h"
#include "walk/photo_files.h"

namespace tavrek {
namespace {

constexpr std::uint64_t kMiB = 1 << 20;

// Bytes per pixel of the full stored size at the peak of a decode, read off the
// decoders: libheif's HEVC planes, its own copy and the RGB picture; the
// coefficient buffers of a progressive JPEG; an RGBA picture and its grey copy.
constexpr std::uint64_t kHeifBytesPerPixel = 6;
constexpr std::uint64_t kProgressiveJpegBytesPerPixel = 6;
constexpr std::uint64_t kOtherBytesPerPixel = 6;
// A decoded (possibly DCT-shrunk) JPEG with its grey copy and preview.
constexpr std::uint64_t kJpegBytesPerDecodedPixel = 5;
// Libraries' work buffers and everything small besides the pixels.
constexpr std::uint64_t kFixed = 4 * kMiB;

}  // namespace

std::uint64_t decode_memory_need(const std::filesystem::path& path, std::uint64_t file_length) {
  const std::uint64_t base = file_length + kFixed;
  const auto facts = read_header_facts(path);
  if (!facts) return base;
  const std::uint64_t pixels = std::uint64_t{facts->size.width} * facts->size.height;
  // A RAW file is analysed through its embedded JPEG, at most preview size.
  if (is_raw_file(path)) return base + 4 * kMiB * kJpegBytesPerDecodedPixel;
  if (is_heif_file(path)) return base + pixels * kHeifBytesPerPixel;
  if (facts->progressive_jpeg) return base + pixels * kProgressiveJpegBytesPerPixel;
  const std::string ext = lower_extension(path).value_or("");
  if (ext == "jpg" || ext == "jpeg") {
    const JpegScale s = choose_jpeg_scale(facts->size, 1, false);
    return base + std::uint64_t{s.apply(facts->size.width)} * s.apply(facts->size.height) * kJpegBytesPerDecodedPixel;
  }
  return base + pixels * kOtherBytesPerPixel;
}

}  // namespace tavrek

#include "scan/decode_estimate.h"

#include "image/image_decoders.h"
#include "image/sharpness.h"
#include "image/tiff_open.h"
#include "info/header_size.h"
#include "walk/photo_files.h"

namespace tavrek {
namespace {

constexpr std::uint64_t kMiB = 1 << 20;

// Bytes per pixel of the full stored size at the peak of an analysis, a little
// above the peaks measured one photo at a time: libheif's HEVC planes, its own
// copy and the RGB planes (6 bytes a pixel at 12 MP, 5 at 24 MP); the
// coefficient buffers of a progressive JPEG; an RGBA picture and, for a picture
// to be turned, its grey copy.
constexpr std::uint64_t kHeifBytesPerPixel = 7;
constexpr std::uint64_t kProgressiveJpegBytesPerPixel = 6;
constexpr std::uint64_t kOtherBytesPerPixel = 6;
// A JPEG is decoded a band of rows at a time into its shrinks: what it holds is
// about the sharpness shrink and, for a RAW file's rendition, the grid preview.
constexpr std::uint64_t kJpegBytesPerDecodedPixel = 5;
// Libraries' work buffers and everything small besides the pixels.
constexpr std::uint64_t kFixed = 4 * kMiB;

// Nanoseconds of one core per pixel of the stored size, measured on camera and
// phone photos: HEVC is by far the slowest, a progressive JPEG must decode every
// coefficient in several passes.
constexpr std::uint64_t kHeifNsPerPixel = 80;
constexpr std::uint64_t kProgressiveJpegNsPerPixel = 50;
constexpr std::uint64_t kJpegNsPerPixel = 10;
constexpr std::uint64_t kOtherNsPerPixel = 20;
// A RAW file is analysed through its embedded JPEG, held at most at preview
// size, though decoded whole: as large as a camera's, as a rule.
constexpr std::uint64_t kRawPixels = 4 * kMiB;
constexpr std::uint64_t kRawRenditionPixels = 24 * kMiB;

// Beside what the decoder holds, the analysis of a decoded picture: its grey
// copy and the shrunk pictures, two bytes a pixel at most.
constexpr std::uint64_t kAnalysisBytesPerPixel = 2;

// From what the decoder itself read of the file. A decoder that gives up before
// its pixels (the allocation limit among others) holds next to nothing.
DecodeEstimate from_decoder(const std::expected<DecodeNeed, std::string>& need, std::uint64_t base) {
  if (!need) return {base, 0};
  return {base + need->bytes + need->pixels * kAnalysisBytesPerPixel, need->pixels * kOtherNsPerPixel};
}

}  // namespace

DecodeEstimate estimate_decode(const std::filesystem::path& path, std::uint64_t file_length) {
  const std::uint64_t base = file_length + kFixed;
  if (is_raw_file(path)) return {base + kRawPixels * kJpegBytesPerDecodedPixel, kRawRenditionPixels * kJpegNsPerPixel};
  const std::string ext = lower_extension(path).value_or("");
  if (ext == "avif") return {base, 0};  // no decoder
  if (ext == "gif") return from_decoder(gif_decode_need(path), base);
  if (ext == "tif" || ext == "tiff") return from_decoder(tiff_file_decode_need(path), base);
  const auto facts = read_header_facts(path);
  if (!facts) return {kUnknownNeed, 0};
  std::uint64_t pixels = std::uint64_t{facts->size.width} * facts->size.height;
  if (is_heif_file(path)) {
    // libheif makes a grid's picture at its output size, whatever its `ispe` says.
    if (facts->heif_grid) {
      if (!facts->grid_output) return {kUnknownNeed, 0};
      pixels = std::uint64_t{facts->grid_output->width} * facts->grid_output->height;
    }
    if (!fits_allocation_limit(pixels, 1, 3)) return {base, 0};  // refused before decoding
    return {base + pixels * kHeifBytesPerPixel, pixels * kHeifNsPerPixel};
  }
  if (facts->progressive_jpeg) {
    return {base + pixels * kProgressiveJpegBytesPerPixel, pixels * kProgressiveJpegNsPerPixel};
  }
  if (ext == "jpg" || ext == "jpeg") {
    const ImageSize s = sharpness_size(facts->size);
    const std::uint64_t decoded = std::uint64_t{s.width} * s.height;
    return {base + decoded * kJpegBytesPerDecodedPixel, pixels * kJpegNsPerPixel};
  }
  return {base + pixels * kOtherBytesPerPixel, pixels * kOtherNsPerPixel};
}

}  // namespace tavrek

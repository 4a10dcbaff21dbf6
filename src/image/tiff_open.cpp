/*
 * Opens TIFF files through libtiff with a cap on single allocations and with an error handler that
 * writes libtiff's message into the caller's string. It also estimates the memory a full RGBA
 * decode would need, so callers can refuse a file before decoding it. The handler keeps the
 * address of `error`, so errors raised later on the handle land there too.
 */
#include "image/tiff_open.h"

#include <cstdarg>
#include <cstdio>

#include "image/file_bytes.h"
#include "image/picture.h"
#include "platform/photo_file.h"

namespace tavrek {
namespace {

int keep_error(TIFF*, void* user, const char*, const char* fmt, va_list ap) {
  char buf[512];
  // vsnprintf cuts the message to 511 characters; each error replaces the previous one.
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  *static_cast<std::string*>(user) = buf;
  // A non-zero return tells libtiff the message is handled.
  return 1;
}

// Warnings are dropped without a trace.
int drop_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct OptionsDeleter {
  void operator()(TIFFOpenOptions* o) const { TIFFOpenOptionsFree(o); }
};

// a * b, or none when it does not fit in 64 bits.
std::optional<std::uint64_t> times(std::uint64_t a, std::uint64_t b) {
  std::uint64_t r;
  if (__builtin_mul_overflow(a, b, &r)) return std::nullopt;
  return r;
}

}  // namespace

std::expected<TiffPtr, std::string> open_tiff(const std::filesystem::path& path, std::string& error) {
  auto fd = open_photo_file(path.c_str());
  if (!fd) return std::unexpected(system_error_text(fd.error()));
  std::unique_ptr<TIFFOpenOptions, OptionsDeleter> opts(TIFFOpenOptionsAlloc());
  if (!opts) return std::unexpected(error);
  // libtiff refuses any single allocation larger than kAllocationLimit.
  TIFFOpenOptionsSetMaxSingleMemAlloc(opts.get(), static_cast<tmsize_t>(kAllocationLimit));
  TIFFOpenOptionsSetErrorHandlerExtR(opts.get(), keep_error, &error);
  TIFFOpenOptionsSetWarningHandlerExtR(opts.get(), drop_warning, nullptr);
  // libtiff closes the descriptor with the handle, but not when the open fails.
  TiffPtr tif(TIFFFdOpenExt(fd->get(), path.c_str(), "rm", opts.get()));
  if (!tif) return std::unexpected(error);
  (void)fd->release();
  return tif;
}

std::optional<std::uint64_t> tiff_decode_need(TIFF* tif) {
  std::uint32_t w = 0, h = 0;
  // None when the width or length tag is missing.
  if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h)) return std::nullopt;
  std::uint16_t planar = PLANARCONFIG_CONTIG;
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  // The RGBA reader keeps one strip or tile of each of up to four planes.
  const std::uint64_t unit = TIFFIsTiled(tif) ? TIFFTileSize64(tif) : TIFFStripSize64(tif);
  const auto work = times(unit, planar == PLANARCONFIG_SEPARATE ? 4 : 1);
  // Example: 6000 × 4000 contiguous pixels need 96,000,000 bytes, plus one strip or tile. When
  // either product overflows, or the sum would, UINT64_MAX is returned so the estimate exceeds any
  // limit.
  const auto pixels = times(std::uint64_t{w} * h, 4);
  if (!work || !pixels || *pixels > UINT64_MAX - *work) return UINT64_MAX;
  return *pixels + *work;
}

std::expected<DecodeNeed, std::string> tiff_file_decode_need(const std::filesystem::path& path) {
  std::string error = "TIFF decoding failed";
  auto tif = open_tiff(path, error);
  if (!tif) return std::unexpected(tif.error());
  const auto need = tiff_decode_need(tif->get());
  if (!need) return std::unexpected("TIFF without a size");
  if (*need > kAllocationLimit) return std::unexpected(allocation_limit_text());
  std::uint32_t w = 0, h = 0;
  // Both tags are present, since tiff_decode_need found them.
  TIFFGetField(tif->get(), TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif->get(), TIFFTAG_IMAGELENGTH, &h);
  return DecodeNeed{std::uint64_t{w} * h, *need};
}

}  // namespace tavrek

#include <tiffio.h>

#include <bit>
#include <cstdarg>
#include <cstdio>
#include <memory>

#include "image/image_decoders.h"

namespace tavrek {
namespace {

static_assert(std::endian::native == std::endian::little,
              "TIFFRGBAImage packs A,B,G,R into 32 bits; bytes read back as R,G,B,A on little-endian hosts");

int keep_error(TIFF*, void* user, const char*, const char* fmt, va_list ap) {
  char buf[512];
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  *static_cast<std::string*>(user) = buf;
  return 1;
}

int drop_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct OptionsDeleter {
  void operator()(TIFFOpenOptions* o) const { TIFFOpenOptionsFree(o); }
};
struct TiffCloser {
  void operator()(TIFF* t) const { TIFFClose(t); }
};
struct RgbaEnd {
  TIFFRGBAImage* img;
  ~RgbaEnd() { TIFFRGBAImageEnd(img); }
};

}  // namespace

DecodeResult decode_tiff_file(const std::filesystem::path& path) {
  std::string error = "TIFF decoding failed";
  std::unique_ptr<TIFFOpenOptions, OptionsDeleter> opts(TIFFOpenOptionsAlloc());
  if (!opts) return std::unexpected(error);
  TIFFOpenOptionsSetMaxSingleMemAlloc(opts.get(), static_cast<tmsize_t>(kAllocationLimit));
  TIFFOpenOptionsSetErrorHandlerExtR(opts.get(), keep_error, &error);
  TIFFOpenOptionsSetWarningHandlerExtR(opts.get(), drop_warning, nullptr);
  // "m": read, not map, so a file cut short while open is an error, not a crash.
  std::unique_ptr<TIFF, TiffCloser> tif(TIFFOpenExt(path.c_str(), "rm", opts.get()));
  if (!tif) return std::unexpected(error);

  char emsg[1024] = "";
  if (!TIFFRGBAImageOK(tif.get(), emsg)) return std::unexpected(std::string(emsg));
  TIFFRGBAImage img{};
  if (!TIFFRGBAImageBegin(&img, tif.get(), 0, emsg)) return std::unexpected(std::string(emsg));
  RgbaEnd end{&img};
  if (!fits_allocation_limit(img.width, img.height, 4)) return std::unexpected(allocation_limit_text());
  // Asking for the file's own orientation makes libtiff hand the rows over as
  // stored; the EXIF orientation then turns them, as for every other format.
  img.req_orientation = img.orientation;
  Picture p = Picture::unset(img.width, img.height, 4);
  if (!TIFFRGBAImageGet(&img, reinterpret_cast<std::uint32_t*>(p.pixels.data()), img.width, img.height)) {
    return std::unexpected(error);
  }
  return p;
}

}  // namespace tavrek

#include <tiffio.h>

#include <bit>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <vector>

#include "image/image_decoders.h"
#include "image/tiff_open.h"

namespace tavrek {
namespace {

static_assert(std::endian::native == std::endian::little,
              "TIFFRGBAImage packs A,B,G,R into 32 bits; bytes read back as R,G,B,A on little-endian hosts");

struct RgbaEnd {
  TIFFRGBAImage* img;
  ~RgbaEnd() { TIFFRGBAImageEnd(img); }
};

// libtiff's RGBA reader multiplies unassociated alpha into the colour samples.
// Marked as associated, the alpha is read as it is: the picture keeps its
// stored colour values, which the hash and the score are defined on.
void take_alpha_as_stored(TIFF* tif) {
  std::uint16_t count = 0;
  std::uint16_t* kinds = nullptr;
  if (!TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &count, &kinds) || count == 0 || kinds[0] != EXTRASAMPLE_UNASSALPHA) {
    return;
  }
  std::vector<std::uint16_t> marked(kinds, kinds + count);
  marked[0] = EXTRASAMPLE_ASSOCALPHA;
  TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, count, marked.data());
}

}  // namespace

DecodeResult decode_tiff_file(const std::filesystem::path& path) {
  std::string error = "TIFF decoding failed";
  auto opened = open_tiff(path, error);
  if (!opened) return std::unexpected(opened.error());
  const TiffPtr tif = std::move(*opened);
  // What the decode holds beside the picture counts against the limit as well.
  const auto need = tiff_decode_need(tif.get());
  if (need && *need > kAllocationLimit) return std::unexpected(allocation_limit_text());

  char emsg[1024] = "";
  if (!TIFFRGBAImageOK(tif.get(), emsg)) return std::unexpected(std::string(emsg));
  take_alpha_as_stored(tif.get());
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

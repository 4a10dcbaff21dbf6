#include <png.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "image/file_bytes.h"
#include "image/image_decoders.h"
#include "image/plain_png.h"
#include "platform/photo_file.h"

namespace tavrek {
namespace {

DecodeResult decode_with_libpng(const std::filesystem::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  // The simplified API reports through `message` and never jumps out of our frames.
  struct Freer {
    png_image* i;
    ~Freer() { png_image_free(i); }
  } freer{&image};
  auto fd = open_photo_file(path.c_str());
  if (!fd) return std::unexpected(system_error_text(fd.error()));
  const std::unique_ptr<FILE, int (*)(FILE*)> file(::fdopen(fd->get(), "rb"), &std::fclose);
  if (!file) return std::unexpected(system_error_text(errno));
  (void)fd->release();  // the stream owns it now
  if (!png_image_begin_read_from_stdio(&image, file.get())) return std::unexpected(std::string(image.message));
  // 8 bits per sample in the file's own layout; colour maps expanded.
  image.format &= PNG_FORMAT_FLAG_COLOR | PNG_FORMAT_FLAG_ALPHA;
  // A 16-bit file without gamma information holds encoded values, like 8-bit ones.
  image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
  const std::uint32_t channels = PNG_IMAGE_PIXEL_CHANNELS(image.format);
  if (!fits_allocation_limit(image.width, image.height, channels)) return std::unexpected(allocation_limit_text());
  Picture p = Picture::unset(image.width, image.height, channels);
  if (!png_image_finish_read(&image, nullptr, p.pixels.data(), static_cast<png_int_32>(p.row_bytes()), nullptr)) {
    return std::unexpected(std::string(image.message));
  }
  return p;
}

}  // namespace

DecodeResult decode_png_file(const std::filesystem::path& path) {
  if (auto bytes = read_file_bytes(path)) {
    if (auto picture = decode_plain_png(std::move(*bytes))) return std::move(*picture);
  }
  return decode_with_libpng(path);
}

}  // namespace tavrek

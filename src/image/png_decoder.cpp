#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <vector>

#include "image/file_bytes.h"
#include "image/image_decoders.h"
#include "image/plain_png.h"
#include "platform/photo_file.h"

namespace tavrek {
namespace {

// libpng's reader with the transforms that bring every PNG to 8 bits a sample
// in its own layout and nothing more: no gamma, no colour correction, no
// composition on a background. The picture is the stored samples, as the
// sharpness score and the hash are defined on them.
struct PngRead {
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::FILE* file = nullptr;
  char text[256] = "PNG decoding failed";
  ~PngRead() {
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    if (file) std::fclose(file);
  }
};

[[noreturn]] void on_error(png_structp png, png_const_charp message) {
  auto* r = static_cast<PngRead*>(png_get_error_ptr(png));
  std::snprintf(r->text, sizeof r->text, "%s", message);
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

// Every call into libpng is made inside one of these frames, where its errors
// land: nothing in them has a destructor for the jump to skip.
bool read_header(PngRead& r, std::uint32_t& width, std::uint32_t& height, std::uint32_t& channels) {
  if (setjmp(png_jmpbuf(r.png))) return false;
  png_init_io(r.png, r.file);
  png_read_info(r.png, r.info);
  const int depth = png_get_bit_depth(r.png, r.info);
  const int colour = png_get_color_type(r.png, r.info);
  if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(r.png);
  if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(r.png);
  if (png_get_valid(r.png, r.info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(r.png);
  if (depth == 16) png_set_scale_16(r.png);
  png_set_interlace_handling(r.png);
  png_read_update_info(r.png, r.info);
  width = png_get_image_width(r.png, r.info);
  height = png_get_image_height(r.png, r.info);
  channels = png_get_channels(r.png, r.info);
  return png_get_bit_depth(r.png, r.info) == 8;
}

bool read_rows(PngRead& r, png_bytepp rows) {
  if (setjmp(png_jmpbuf(r.png))) return false;
  png_read_image(r.png, rows);
  return true;
}

DecodeResult decode_with_libpng(const std::filesystem::path& path) {
  PngRead r;
  auto fd = open_photo_file(path.c_str());
  if (!fd) return std::unexpected(system_error_text(fd.error()));
  r.file = ::fdopen(fd->get(), "rb");
  if (!r.file) return std::unexpected(system_error_text(errno));
  (void)fd->release();  // the stream owns it now
  r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r, on_error, on_warning);
  if (!r.png || !(r.info = png_create_info_struct(r.png))) return std::unexpected(std::string(r.text));
  std::uint32_t width = 0, height = 0, channels = 0;
  if (!read_header(r, width, height, channels)) return std::unexpected(std::string(r.text));
  if (!fits_allocation_limit(width, height, channels)) return std::unexpected(allocation_limit_text());
  Picture p = Picture::unset(width, height, channels);
  std::vector<png_bytep> rows(height);
  for (std::uint32_t y = 0; y < height; ++y) rows[y] = p.row(y);
  if (!read_rows(r, rows.data())) return std::unexpected(std::string(r.text));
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

#include "image/heif_decoder.h"

#include <libheif/heif.h>

#include <algorithm>

#include "image/bmff.h"
#include "image/hevc_decoder_plugin.h"
#include "image/exif.h"
#include "image/file_bytes.h"
#include "image/image_libraries.h"
#include "image/image_decoders.h"
#include "image/pixel_convert.h"

namespace tavrek {
namespace {

struct ContextDeleter {
  void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleDeleter {
  void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};

// A side beyond this cannot be a photo; libheif refuses such files while parsing.
constexpr int kMaxSide = 65535;

// libheif turns every coded picture into RGB planes first; asking for those
// skips the interleaving copy. Nothing when the planes are not 8-bit after all.
std::optional<std::expected<HeifPicture, std::string>> decode_planes(heif_image_handle* handle) {
  heif_image* raw = nullptr;
  const heif_error err = heif_decode_image(handle, &raw, heif_colorspace_RGB, heif_chroma_444, nullptr);
  if (err.code != heif_error_Ok) return std::unexpected(err.message);
  HeifPicture::Image image(raw);
  RgbPlanes planes;
  planes.width = static_cast<std::uint32_t>(std::max(0, heif_image_get_width(raw, heif_channel_R)));
  planes.height = static_cast<std::uint32_t>(std::max(0, heif_image_get_height(raw, heif_channel_R)));
  if (planes.width == 0 || planes.height == 0) return std::nullopt;
  const heif_channel channels[3] = {heif_channel_R, heif_channel_G, heif_channel_B};
  for (int c = 0; c < 3; ++c) {
    int stride = 0;
    const std::uint8_t* data = heif_image_get_plane_readonly(raw, channels[c], &stride);
    // A plane of another size or depth, or shorter rows than its width, is not read.
    if (!data || heif_image_get_bits_per_pixel_range(raw, channels[c]) != 8 ||
        heif_image_get_width(raw, channels[c]) != static_cast<int>(planes.width) ||
        heif_image_get_height(raw, channels[c]) != static_cast<int>(planes.height) ||
        stride < static_cast<int>(planes.width)) {
      return std::nullopt;
    }
    planes.plane[c] = PixelView{planes.width, planes.height, 1, static_cast<std::size_t>(stride), data};
  }
  return HeifPicture(std::move(image), planes);
}

std::expected<HeifPicture, std::string> decode_interleaved(heif_image_handle* handle) {
  heif_image* raw_image = nullptr;
  const heif_error err =
      heif_decode_image(handle, &raw_image, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr);
  if (err.code != heif_error_Ok) return std::unexpected(err.message);
  const int iw = heif_image_get_width(raw_image, heif_channel_interleaved);
  const int ih = heif_image_get_height(raw_image, heif_channel_interleaved);
  int stride = 0;
  const std::uint8_t* data = heif_image_get_plane_readonly(raw_image, heif_channel_interleaved, &stride);
  HeifPicture picture(HeifPicture::Image(raw_image), PixelView{static_cast<std::uint32_t>(iw), static_cast<std::uint32_t>(ih), 3,
                                           static_cast<std::size_t>(stride), data});
  // A plane shorter than its stated size is a decode failure, not something to read past.
  if (!data || iw <= 0 || ih <= 0 || stride < 0 || static_cast<std::uint64_t>(stride) < std::uint64_t{3} * iw) {
    return std::unexpected("HEIF decoder gave no usable pixels");
  }
  return picture;
}

}  // namespace

void HeifPicture::Release::operator()(heif_image* i) const { heif_image_release(i); }

HeifPicture::HeifPicture(Image image, HeifPixels pixels) : image_(std::move(image)), pixels_(pixels) {}

std::uint32_t HeifPicture::width() const {
  return std::visit([](const auto& p) { return p.width; }, pixels_);
}

std::uint32_t HeifPicture::height() const {
  return std::visit([](const auto& p) { return p.height; }, pixels_);
}

Picture HeifPicture::rgb() const {
  return std::visit([](const auto& p) { return to_rgb(p); }, pixels_);
}

std::expected<HeifPicture, std::string> decode_heif_bytes(std::span<const std::uint8_t> bytes, int threads) {
  init_image_libraries();
  std::unique_ptr<heif_context, ContextDeleter> ctx(heif_context_alloc());
  if (!ctx) return std::unexpected("libheif could not start");
  heif_context_set_maximum_image_size_limit(ctx.get(), kMaxSide);
  heif_context_set_max_decoding_threads(ctx.get(), threads);
  const auto primary = read_bmff_primary(bytes);
  if (threads > 1) {
    // The tiles of a grid are small pictures that libheif already spreads over
    // `threads` threads; giving each its own libde265 workers as well starts
    // hundreds of threads a photo and makes it slower, not faster.
    heif_register_decoder(ctx.get(), threaded_hevc_plugin(primary && primary->grid ? 0 : threads));
  }
  heif_error err = heif_context_read_from_memory_without_copy(ctx.get(), bytes.data(), bytes.size(), nullptr);
  if (err.code != heif_error_Ok) return std::unexpected(err.message);
  heif_image_handle* raw_handle = nullptr;
  err = heif_context_get_primary_image_handle(ctx.get(), &raw_handle);
  if (err.code != heif_error_Ok) return std::unexpected(err.message);
  std::unique_ptr<heif_image_handle, HandleDeleter> handle(raw_handle);

  const int w = heif_image_handle_get_width(handle.get());
  const int h = heif_image_handle_get_height(handle.get());
  if (w <= 0 || h <= 0) return std::unexpected("HEIF image without a size");
  if (!fits_allocation_limit(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h), 3)) {
    return std::unexpected(allocation_limit_text());
  }
  // libheif makes a grid's picture at the size its descriptor states, whatever
  // the `ispe` it reports says; that size is the one the memory goes to.
  if (primary && primary->grid) {
    const auto out = primary->grid_output;
    if (!out) return std::unexpected("HEIF grid without a readable size");
    if (!fits_allocation_limit(out->width, out->height, 3)) return std::unexpected(allocation_limit_text());
  }

  if (heif_image_handle_get_luma_bits_per_pixel(handle.get()) == 8 &&
      heif_image_handle_get_chroma_bits_per_pixel(handle.get()) == 8) {
    if (auto planes = decode_planes(handle.get())) return std::move(*planes);
    // Planes that cannot be read as they are: libheif brings them to 8-bit RGB.
  }
  return decode_interleaved(handle.get());
}

std::uint16_t heif_remaining_orientation(std::span<const std::uint8_t> bytes) {
  return heif_remaining_orientation(bytes, read_exif_orientation(bytes));
}

std::uint16_t heif_remaining_orientation(std::span<const std::uint8_t> bytes, std::uint16_t exif_orientation) {
  const auto primary = read_bmff_primary(bytes);
  return primary && primary->transformed ? 1 : exif_orientation;
}

std::optional<HeifPicture> decode_heif(const std::filesystem::path& path, int threads) {
  auto bytes = read_file_bytes(path);
  if (!bytes) return std::nullopt;
  auto picture = decode_heif_bytes(*bytes, threads);
  if (!picture) return std::nullopt;
  return std::move(*picture);
}

}  // namespace tavrek

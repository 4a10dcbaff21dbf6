#include "previews/card_picture.h"

#include <turbojpeg.h>
#include <webp/decode.h>

#include <algorithm>
#include <optional>
#include <span>
#include <string>

#include "image/exif.h"
#include "image/file_bytes.h"
#include "image/image_decoders.h"
#include "image/jpeg_codec.h"
#include "image/jpeg_rows.h"
#include "image/orientation.h"
#include "image/pixel_convert.h"
#include "image/plain_png.h"
#include "image/resize.h"
#include "info/header_size.h"
#include "previews/preview_jpeg.h"
#include "walk/photo_files.h"

namespace tavrek {
namespace {

using Bytes = std::vector<std::uint8_t>;
using CardResult = std::expected<Picture, NotReduced>;

ImageSize turned(ImageSize s, std::uint16_t orientation) {
  return orientation_swaps_axes(orientation) ? ImageSize{s.height, s.width} : s;
}

// The card's size in the stored orientation of a picture stored at `stored`;
// none when a picture of that size is served as it is.
std::optional<ImageSize> stored_target(ImageSize stored, std::uint16_t orientation, CardBox box) {
  const ImageSize upright = turned(stored, orientation);
  if (!card_reduces(upright, box)) return std::nullopt;
  return turned(card_size(upright, box), orientation);
}

bool has_see_through(const Picture& p) {
  if (p.channels != 2 && p.channels != 4) return false;
  const std::size_t n = std::size_t{p.width} * p.height;
  const std::uint8_t* a = p.pixels.data() + (p.channels - 1);
  for (std::size_t i = 0; i < n; ++i, a += p.channels)
    if (*a != 255) return true;
  return false;
}

// A card-size picture in its stored orientation turned by `orientation`, in a
// layout a JPEG keeps (grey or RGB).
Picture finish(Picture small, std::uint16_t orientation) {
  if (small.channels != 1 && small.channels != 3) small = to_rgb(small.view());
  apply_orientation(small, orientation);
  return small;
}

// The smallest of TurboJPEG's reductions (1/2, 1/4, 1/8) whose result still
// covers `target`.
JpegScale jpeg_scale_for(ImageSize stored, ImageSize target) {
  int count = 0;
  const tjscalingfactor* factors = tjGetScalingFactors(&count);
  JpegScale best;
  for (int i = 0; factors && i < count; ++i) {
    const tjscalingfactor f = factors[i];
    // Only the halvings: the odd factors' small inverse DCTs (3/8, 5/8...) soften
    // and ring more than a halving followed by the triangle filter does.
    if (f.num != 1 || f.denom < 1) continue;
    const auto w = static_cast<std::uint32_t>(TJSCALED(static_cast<int>(stored.width), f));
    const auto h = static_cast<std::uint32_t>(TJSCALED(static_cast<int>(stored.height), f));
    if (w < target.width || h < target.height) continue;
    if (std::int64_t{f.num} * best.denom < std::int64_t{best.num} * f.denom) best = {f.num, f.denom};
  }
  return best;
}

CardResult jpeg_card(std::span<const std::uint8_t> bytes, CardBox box, CardDecode decode) {
  const auto header = read_jpeg_header(bytes);
  if (!header) return std::unexpected(NotReduced::undecodable);
  const std::uint16_t o = read_exif_orientation(bytes);
  const ImageSize stored{header->width, header->height};
  const auto target = stored_target(stored, o, box);
  if (!target) return std::unexpected(NotReduced::small);
  const JpegScale scale = decode == CardDecode::scaled ? jpeg_scale_for(stored, *target) : JpegScale{};
  auto rows = JpegRows::open(bytes, scale);
  if (!rows) return std::unexpected(NotReduced::undecodable);
  RowResizer resizer(rows->width(), rows->height(), rows->channels(), *target);
  for (;;) {
    const auto band = rows->next_band();
    if (!band) return std::unexpected(NotReduced::undecodable);
    if (band->height == 0) break;
    for (std::uint32_t y = 0; y < band->height; ++y) resizer.add_row(band->row(y));
  }
  return finish(resizer.take(), o);
}

// A still WebP decoded straight to the card's size; libwebp's scaler averages
// every source pixel into the output, as the triangle filter does.
CardResult webp_scaled(std::span<const std::uint8_t> bytes, const WebPBitstreamFeatures& features, ImageSize target) {
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return std::unexpected(NotReduced::undecodable);
  const std::uint32_t channels = features.has_alpha ? 4 : 3;
  Picture p = Picture::unset(target.width, target.height, channels);
  config.options.use_scaling = 1;
  config.options.scaled_width = static_cast<int>(target.width);
  config.options.scaled_height = static_cast<int>(target.height);
  config.output.colorspace = features.has_alpha ? MODE_RGBA : MODE_RGB;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = p.pixels.data();
  config.output.u.RGBA.stride = static_cast<int>(p.row_bytes());
  config.output.u.RGBA.size = p.pixels.size();
  const VP8StatusCode status = WebPDecode(bytes.data(), bytes.size(), &config);
  WebPFreeDecBuffer(&config.output);
  if (status != VP8_STATUS_OK) return std::unexpected(NotReduced::undecodable);
  return p;
}

CardResult webp_card(std::span<const std::uint8_t> bytes, CardBox box, CardDecode decode) {
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK) {
    return std::unexpected(NotReduced::undecodable);
  }
  // The web view draws a WebP as stored, whatever its EXIF says, and so does its card.
  const ImageSize stored{static_cast<std::uint32_t>(features.width), static_cast<std::uint32_t>(features.height)};
  const auto target = stored_target(stored, 1, box);
  if (!target) return std::unexpected(NotReduced::small);
  // The lossless decoder holds the whole picture whatever the output size, so
  // the limit is that of a whole decode.
  if (!fits_allocation_limit(stored.width, stored.height, 4)) return std::unexpected(NotReduced::undecodable);
  Picture small;
  if (decode == CardDecode::scaled && !features.has_animation) {
    auto scaled = webp_scaled(bytes, features, *target);
    if (!scaled) return std::unexpected(scaled.error());
    small = std::move(*scaled);
  } else {
    // An animation's first frame is drawn on its canvas by the animation decoder.
    auto whole = decode_webp(bytes);
    if (!whole) return std::unexpected(NotReduced::undecodable);
    if (has_see_through(*whole)) return std::unexpected(NotReduced::translucent);
    const auto t = stored_target({whole->width, whole->height}, 1, box);
    if (!t) return std::unexpected(NotReduced::small);
    small = resize_triangle(whole->view(), t->width, t->height);
  }
  if (has_see_through(small)) return std::unexpected(NotReduced::translucent);
  return finish(std::move(small), 1);
}

// The decoders that open a file by name are given the descriptor's own entry
// in /proc: the very file the caller opened, not whatever its name reads as now.
std::string descriptor_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

CardResult decoded_card(int fd, const std::string& ext, Bytes bytes, CardBox box) {
  // The web view turns none of these by their EXIF (a PNG's eXIf chunk
  // included), and the card looks as the photo does there. It cannot draw a
  // TIFF at all: the page shows its grid preview, which the analysis turned.
  const std::uint16_t o = ext == "tif" || ext == "tiff" ? read_exif_orientation(bytes) : 1;
  if (const auto size = read_header_size(bytes); size && !stored_target(*size, o, box)) {
    return std::unexpected(NotReduced::small);
  }
  DecodeResult picture = std::unexpected(std::string());
  if (ext == "png") {
    if (auto plain = decode_plain_png(std::move(bytes)))
      picture = std::move(*plain);
    else
      picture = decode_png_file(descriptor_path(fd));
  } else if (ext == "bmp") {
    picture = decode_bmp(bytes);
  } else if (ext == "gif") {
    picture = decode_gif_file(descriptor_path(fd));
  } else {
    picture = decode_tiff_file(descriptor_path(fd));
  }
  bytes = {};
  if (!picture) return std::unexpected(NotReduced::undecodable);
  if (has_see_through(*picture)) return std::unexpected(NotReduced::translucent);
  const auto target = stored_target({picture->width, picture->height}, o, box);
  if (!target) return std::unexpected(NotReduced::small);
  return finish(resize_triangle(picture->view(), target->width, target->height), o);
}

}  // namespace

CardBox card_box(int scale_factor) {
  const auto s = static_cast<std::uint32_t>(std::clamp(scale_factor, 1, kMaxCardScale));
  return {kCardCssBox.width * s, kCardCssBox.height * s};
}

std::string card_variant(CardBox box) {
  return "card-" + std::to_string(box.width) + "x" + std::to_string(box.height);
}

ImageSize card_size(ImageSize picture, CardBox box) {
  const std::uint64_t w = std::max<std::uint32_t>(picture.width, 1), h = std::max<std::uint32_t>(picture.height, 1);
  const std::uint64_t bw = std::max<std::uint32_t>(box.width, 1), bh = std::max<std::uint32_t>(box.height, 1);
  // Wider than the box: its height is the box's, and the width follows (at
  // least the box's, since w / h >= bw / bh); otherwise the other way round.
  if (w * bh >= h * bw) {
    const std::uint64_t out_w = (2 * w * bh + h) / (2 * h);
    return {static_cast<std::uint32_t>(std::max(out_w, bw)), static_cast<std::uint32_t>(bh)};
  }
  const std::uint64_t out_h = (2 * h * bw + w) / (2 * w);
  return {static_cast<std::uint32_t>(bw), static_cast<std::uint32_t>(std::max(out_h, bh))};
}

bool card_reduces(ImageSize picture, CardBox box) {
  const ImageSize card = card_size(picture, box);
  return std::uint64_t{picture.width} * 4 > std::uint64_t{card.width} * 5 &&
         std::uint64_t{picture.height} * 4 > std::uint64_t{card.height} * 5;
}

std::expected<Picture, NotReduced> card_picture(int fd, const std::filesystem::path& path, CardBox box,
                                                CardDecode decode) {
  const std::string ext = lower_extension(path).value_or("");
  const bool jpeg = ext == "jpg" || ext == "jpeg";
  if (!jpeg && ext != "webp" && ext != "png" && ext != "gif" && ext != "bmp" && ext != "tif" && ext != "tiff") {
    return std::unexpected(NotReduced::unsupported);
  }
  auto bytes = read_descriptor_bytes(fd);
  if (!bytes) return std::unexpected(NotReduced::undecodable);
  if (jpeg) return jpeg_card(*bytes, box, decode);
  if (ext == "webp") return webp_card(*bytes, box, decode);
  return decoded_card(fd, ext, std::move(*bytes), box);
}

std::expected<std::vector<std::uint8_t>, NotReduced> card_jpeg(int fd, const std::filesystem::path& path,
                                                               CardBox box, CardDecode decode) {
  auto picture = card_picture(fd, path, box, decode);
  if (!picture) return std::unexpected(picture.error());
  auto jpeg = encode_jpeg(picture->view(), kPreviewQuality);
  if (!jpeg) return std::unexpected(NotReduced::undecodable);
  return std::move(*jpeg);
}

}  // namespace tavrek

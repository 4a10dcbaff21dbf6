/*
 * Decodes a WebP file held in memory into a `Picture`. `decode_webp` reads the bitstream features
 * first: a still image is checked against the allocation limit and decoded straight into the
 * picture's buffer as RGB or RGBA, depending on alpha. An animation goes to `first_frame`, which
 * reads the canvas size through a demuxer, checks it against the limit, and copies only the first
 * frame as RGBA.
 */
#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>
#include <memory>

#include "image/image_decoders.h"

namespace tavrek {
namespace {

struct AnimDeleter {
  void operator()(WebPAnimDecoder* d) const { WebPAnimDecoderDelete(d); }
};

// The picture is always four-channel here, even without alpha, because the animation decoder only
// hands back RGBA canvases of the demuxed canvas size.
DecodeResult first_frame(std::span<const std::uint8_t> bytes) {
  WebPData data{bytes.data(), bytes.size()};
  WebPAnimDecoderOptions opts;
  if (!WebPAnimDecoderOptionsInit(&opts)) return std::unexpected("WebP decoder version mismatch");
  opts.color_mode = MODE_RGBA;
  opts.use_threads = 0;
  // The demuxer checks the canvas against the frames before anything is decoded.
  WebPDemuxer* probe = WebPDemux(&data);
  if (!probe) return std::unexpected("invalid WebP animation");
  const std::uint32_t cw = WebPDemuxGetI(probe, WEBP_FF_CANVAS_WIDTH);
  const std::uint32_t ch = WebPDemuxGetI(probe, WEBP_FF_CANVAS_HEIGHT);
  // The probe is freed before the decoder is built, because `WebPAnimDecoderNew` demuxes the same
  // bytes again on its own.
  WebPDemuxDelete(probe);
  // The animation decoder keeps two canvases; ours is a third.
  if (!fits_allocation_limit(cw, ch, 4 * 3)) return std::unexpected(allocation_limit_text());
  std::unique_ptr<WebPAnimDecoder, AnimDeleter> dec(WebPAnimDecoderNew(&data, &opts));
  if (!dec) return std::unexpected("invalid WebP animation");
  std::uint8_t* buf = nullptr;
  int timestamp = 0;
  // Only one `GetNext` call is made, so later frames are never decoded.
  if (!WebPAnimDecoderGetNext(dec.get(), &buf, &timestamp)) return std::unexpected("WebP frame decoding failed");
  Picture p = Picture::unset(cw, ch, 4);
  // Copies `p.pixels.size()` bytes from the decoder's canvas, which the decoder keeps at the same
  // width, height and four bytes per pixel.
  std::memcpy(p.pixels.data(), buf, p.pixels.size());
  return p;
}

}  // namespace

DecodeResult decode_webp(std::span<const std::uint8_t> bytes) {
  WebPBitstreamFeatures f;
  if (WebPGetFeatures(bytes.data(), bytes.size(), &f) != VP8_STATUS_OK) return std::unexpected("invalid WebP file");
  // Animation is checked first; its still-image width and height fields are not used.
  if (f.has_animation) return first_frame(bytes);
  const std::uint32_t channels = f.has_alpha ? 4 : 3;
  if (!fits_allocation_limit(static_cast<std::uint32_t>(f.width), static_cast<std::uint32_t>(f.height), channels)) {
    return std::unexpected(allocation_limit_text());
  }
  Picture p = Picture::unset(static_cast<std::uint32_t>(f.width), static_cast<std::uint32_t>(f.height), channels);
  // Passing the picture's own row length makes libwebp write rows in the same layout as `Picture`.
  const int stride = static_cast<int>(p.row_bytes());
  const std::uint8_t* ok =
      f.has_alpha ? WebPDecodeRGBAInto(bytes.data(), bytes.size(), p.pixels.data(), p.pixels.size(), stride)
                  : WebPDecodeRGBInto(bytes.data(), bytes.size(), p.pixels.data(), p.pixels.size(), stride);
  // Both decode calls return null on failure; the half-filled picture is then discarded.
  if (!ok) return std::unexpected("WebP decoding failed");
  return p;
}

}  // namespace tavrek

/*
 * Implements a decoder plugin for libheif on top of libde265. libheif makes a Decoder through
 * new_decoder and feeds it length-prefixed NAL units with push_data, which only appends them to a
 * buffer. decode_image then splits that buffer into NAL units, hands them to libde265, takes the
 * first finished picture and copies its Y, Cb and Cr planes and its VUI colour description into a
 * new heif_image. The worker count is a template parameter, so five plugin tables are built at
 * compile time and threaded_hevc_plugin picks one of them. free_decoder frees the libde265 context
 * together with the buffer.
 */
#include "image/hevc_decoder_plugin.h"

#include <libde265/de265.h>
#include <libheif/heif.h>
#include <libheif/heif_plugin.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace tavrek {
namespace {

heif_error ok() { return {heif_error_Ok, heif_suberror_Unspecified, "Success"}; }
// heif_error keeps only the pointer, so `what` must stay valid after the return.
heif_error failed(const char* what) { return {heif_error_Decoder_plugin_error, heif_suberror_Unspecified, what}; }

// Per-decoder state that libheif holds as the opaque pointer, from new_decoder to free_decoder.
struct Decoder {
  de265_decoder_context* ctx = nullptr;
  // libheif pushes the parameter sets and then the image, each as NAL units
  // behind a 4-byte big-endian length.
  std::vector<std::uint8_t> stream;
};

const char* plugin_name() { return "libde265 HEVC decoder with worker threads"; }

// Above libheif's own plugins (100), so a context that registers this one uses it.
int supports(heif_compression_format format) { return format == heif_compression_HEVC ? 200 : 0; }

// The worker count is fixed at compile time because libheif's new_decoder callback takes nothing
// but the output pointer.
template <int Threads>
heif_error new_decoder(void** out) {
  auto* d = new Decoder;
  d->ctx = de265_new_decoder();
  // The half-made Decoder is deleted and `out` is left unset.
  if (!d->ctx) {
    delete d;
    return failed("libde265 could not start");
  }
  // Without workers libde265 decodes on the calling thread.
  if (Threads > 0) de265_start_worker_threads(d->ctx, Threads);
  *out = d;
  return ok();
}

void free_decoder(void* p) {
  auto* d = static_cast<Decoder*>(p);
  de265_free_decoder(d->ctx);
  delete d;
}

// Repeated calls append, so the parameter sets and the image reach libde265 in the order libheif
// sent them; nothing is decoded here.
heif_error push_data(void* p, const void* data, std::size_t size) {
  auto* d = static_cast<Decoder*>(p);
  const auto* b = static_cast<const std::uint8_t*>(data);
  d->stream.insert(d->stream.end(), b, b + size);
  return ok();
}

// Copies one plane of the decoded picture into a new plane of `image`.
bool copy_plane(const de265_image* pic, int c, heif_image* image, heif_channel channel) {
  const int w = de265_get_image_width(pic, c);
  const int h = de265_get_image_height(pic, c);
  const int bits = de265_get_bits_per_pixel(pic, c);
  // At most 16 bits a sample, the deepest that two bytes can hold.
  if (w <= 0 || h <= 0 || bits <= 0 || bits > 16) return false;
  if (heif_image_add_plane(image, channel, w, h, bits).code != heif_error_Ok) return false;
  int src_stride = 0, dst_stride = 0;
  const std::uint8_t* src = de265_get_image_plane(pic, c, &src_stride);
  std::uint8_t* dst = heif_image_get_plane(image, channel, &dst_stride);
  // Samples deeper than 8 bits take two bytes each, e.g. width 4032 at 10 bits gives 8064 bytes.
  const std::size_t row = static_cast<std::size_t>(w) * (bits > 8 ? 2 : 1);
  if (!src || !dst || static_cast<std::size_t>(src_stride) < row || static_cast<std::size_t>(dst_stride) < row) {
    return false;
  }
  // Copied row by row because the two buffers' strides may differ.
  for (int y = 0; y < h; ++y) {
    std::memcpy(dst + static_cast<std::size_t>(y) * dst_stride, src + static_cast<std::size_t>(y) * src_stride, row);
  }
  return true;
}

// The colour description of the stream's VUI, as libheif's own plugin gives it:
// libheif converts to RGB with it where the file states none of its own (phone
// photos often carry only an ICC profile), so leaving it out would convert a
// limited-range or BT.709 stream as full-range BT.601. The setters only refuse
// values beyond 16 bits, which a VUI field cannot hold.
bool set_stream_colour(const de265_image* pic, heif_image* image) {
  heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc();
  if (!nclx) return false;
  heif_nclx_color_profile_set_color_primaries(nclx, static_cast<std::uint16_t>(de265_get_image_colour_primaries(pic)));
  heif_nclx_color_profile_set_transfer_characteristics(
      nclx, static_cast<std::uint16_t>(de265_get_image_transfer_characteristics(pic)));
  heif_nclx_color_profile_set_matrix_coefficients(nclx,
                                                  static_cast<std::uint16_t>(de265_get_image_matrix_coefficients(pic)));
  nclx->full_range_flag = static_cast<std::uint8_t>(de265_get_image_full_range_flag(pic) != 0);
  const bool set = heif_image_set_nclx_color_profile(image, nclx).code == heif_error_Ok;
  heif_nclx_color_profile_free(nclx);
  return set;
}

heif_error decode_image(void* p, heif_image** out) {
  auto* d = static_cast<Decoder*>(p);
  const std::vector<std::uint8_t>& s = d->stream;
  std::size_t pos = 0;
  while (pos + 4 <= s.size()) {
    // The four bytes 00 00 01 2C give a length of 300.
    const std::size_t n = std::size_t{s[pos]} << 24 | std::size_t{s[pos + 1]} << 16 | std::size_t{s[pos + 2]} << 8 | s[pos + 3];
    pos += 4;
    // Compared with what remains, because pos + n could overflow.
    if (n > s.size() - pos) return failed("HEVC data cut short");
    if (de265_push_NAL(d->ctx, s.data() + pos, static_cast<int>(n), 0, nullptr) != DE265_OK) {
      return failed("HEVC data refused");
    }
    pos += n;
  }
  // Tells libde265 that no more data follows, so it finishes the last picture instead of waiting.
  if (de265_flush_data(d->ctx) != DE265_OK) return failed("HEVC data refused");

  const de265_image* pic = nullptr;
  for (int more = 1; more && !pic;) {
    const de265_error e = de265_decode(d->ctx, &more);
    // Waiting for input, and codes that de265_isOK accepts as warnings, do not end the decode.
    if (e != DE265_OK && e != DE265_ERROR_WAITING_FOR_INPUT_DATA && !de265_isOK(e)) return failed(de265_get_error_text(e));
    // Only peeked: libde265 keeps the picture until it is released below.
    pic = de265_peek_next_picture(d->ctx);
  }
  if (!pic) return failed("HEVC stream without a picture");

  const de265_chroma chroma = de265_get_chroma_format(pic);
  // Any other chroma format is treated as monochrome, and only its Y plane is copied.
  const heif_chroma hc = chroma == de265_chroma_420   ? heif_chroma_420
                         : chroma == de265_chroma_422 ? heif_chroma_422
                         : chroma == de265_chroma_444 ? heif_chroma_444
                                                      : heif_chroma_monochrome;
  const bool mono = hc == heif_chroma_monochrome;
  heif_image* image = nullptr;
  if (heif_image_create(de265_get_image_width(pic, 0), de265_get_image_height(pic, 0),
                        mono ? heif_colorspace_monochrome : heif_colorspace_YCbCr, hc, &image)
          .code != heif_error_Ok) {
    de265_release_next_picture(d->ctx);
    return failed("no memory for the HEVC picture");
  }
  const heif_channel channels[3] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
  bool copied = true;
  for (int c = 0; c < (mono ? 1 : 3) && copied; ++c) copied = copy_plane(pic, c, image, channels[c]);
  if (copied) copied = set_stream_colour(pic, image);
  // Released only after copying, since the heif_image no longer needs libde265's planes.
  de265_release_next_picture(d->ctx);
  if (!copied) {
    // A partly filled image is dropped here rather than handed to libheif.
    heif_image_release(image);
    return failed("HEVC picture without usable planes");
  }
  *out = image;
  return ok();
}

template <int Threads>
constexpr heif_decoder_plugin make_plugin() {
  // Fields that are not set stay zero.
  heif_decoder_plugin p{};
  p.plugin_api_version = 1;
  p.get_plugin_name = plugin_name;
  p.does_support_format = supports;
  p.new_decoder = new_decoder<Threads>;
  p.free_decoder = free_decoder;
  p.push_data = push_data;
  p.decode_image = decode_image;
  return p;
}

// The indices 0 to 4 are those that threaded_hevc_plugin returns.
constexpr heif_decoder_plugin kPlugins[] = {make_plugin<0>(), make_plugin<1>(), make_plugin<2>(), make_plugin<4>(),
                                            make_plugin<8>()};

}  // namespace

// Rounds down, e.g. 6 gives kPlugins[3] with 4 workers, and negatives give kPlugins[0]; the
// pointer stays valid for the life of the program.
const heif_decoder_plugin* threaded_hevc_plugin(int threads) {
  return threads >= 8   ? &kPlugins[4]
         : threads >= 4 ? &kPlugins[3]
         : threads >= 2 ? &kPlugins[2]
         : threads >= 1 ? &kPlugins[1]
                        : &kPlugins[0];
}

}  // namespace tavrek

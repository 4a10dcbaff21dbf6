#include "image/jpeg_codec.h"

#include "image/image_decoders.h"

#include <turbojpeg.h>

#include <memory>

namespace tavrek {
namespace {

struct TjDeleter {
  void operator()(void* h) const { tjDestroy(h); }
};
using TjHandle = std::unique_ptr<void, TjDeleter>;

struct TjBufferDeleter {
  void operator()(unsigned char* p) const { tjFree(p); }
};

std::string error_text(void* h) { return tjGetErrorStr2(h); }

// Hostile progressive files can hold thousands of scans; TurboJPEG then refuses.
constexpr int kDecodeFlags = TJFLAG_LIMITSCANS;

struct RawHeader {
  int width = 0, height = 0, subsamp = 0, colorspace = 0;
};

std::expected<RawHeader, std::string> header_of(void* h, std::span<const std::uint8_t> bytes) {
  RawHeader r;
  if (tjDecompressHeader3(h, bytes.data(), bytes.size(), &r.width, &r.height, &r.subsamp, &r.colorspace) != 0) {
    return std::unexpected(error_text(h));
  }
  if (r.width <= 0 || r.height <= 0) return std::unexpected("JPEG header without a size");
  return r;
}

}  // namespace

std::expected<JpegHeader, std::string> read_jpeg_header(std::span<const std::uint8_t> bytes) {
  TjHandle h(tjInitDecompress());
  if (!h) return std::unexpected(error_text(nullptr));
  auto r = header_of(h.get(), bytes);
  if (!r) return std::unexpected(r.error());
  return JpegHeader{static_cast<std::uint32_t>(r->width), static_cast<std::uint32_t>(r->height),
                    r->colorspace == TJCS_GRAY};
}

std::vector<JpegScale> jpeg_reducing_scales() {
  int n = 0;
  const tjscalingfactor* f = tjGetScalingFactors(&n);
  std::vector<JpegScale> out;
  for (int denom : {8, 4, 2}) {
    for (int i = 0; f && i < n; ++i) {
      if (f[i].num == 1 && f[i].denom == denom) out.push_back({1, denom});
    }
  }
  return out;
}

std::expected<Picture, std::string> decode_jpeg(std::span<const std::uint8_t> bytes, JpegScale scale) {
  TjHandle h(tjInitDecompress());
  if (!h) return std::unexpected(error_text(nullptr));
  auto r = header_of(h.get(), bytes);
  if (!r) return std::unexpected(r.error());
  const bool grey = r->colorspace == TJCS_GRAY;
  const bool cmyk = r->colorspace == TJCS_CMYK || r->colorspace == TJCS_YCCK;
  const std::uint32_t decoded_channels = grey ? 1 : cmyk ? 4 : 3;
  if (!fits_allocation_limit(r->width, r->height, decoded_channels)) {
    return std::unexpected(allocation_limit_text());
  }
  const std::uint32_t w = scale.apply(r->width), hgt = scale.apply(r->height);
  Picture p = Picture::unset(w, hgt, decoded_channels);
  const int format = grey ? TJPF_GRAY : cmyk ? TJPF_CMYK : TJPF_RGB;
  if (tjDecompress2(h.get(), bytes.data(), bytes.size(), p.pixels.data(), static_cast<int>(w),
                    static_cast<int>(p.row_bytes()), static_cast<int>(hgt), format, kDecodeFlags) != 0 &&
      tjGetErrorCode(h.get()) != TJERR_WARNING) {
    // A warning (say, data cut short) still leaves a usable picture.
    return std::unexpected(error_text(h.get()));
  }
  if (cmyk) {
    // libjpeg hands Adobe's inverted CMYK through as stored: each value is already
    // 255 minus the ink, so the product with K gives the light that remains.
    Picture rgb = Picture::unset(w, hgt, 3);
    const std::uint8_t* s = p.pixels.data();
    std::uint8_t* d = rgb.pixels.data();
    for (std::size_t i = 0, n = std::size_t{w} * hgt; i < n; ++i, s += 4, d += 3) {
      for (int c = 0; c < 3; ++c) d[c] = static_cast<std::uint8_t>((s[c] * s[3] + 127) / 255);
    }
    return rgb;
  }
  return p;
}

std::expected<std::vector<std::uint8_t>, std::string> encode_jpeg(const PixelView& px, int quality) {
  if (px.channels != 1 && px.channels != 3) return std::unexpected("JPEG encoding needs grey or RGB pixels");
  TjHandle h(tjInitCompress());
  if (!h) return std::unexpected(error_text(nullptr));
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  const int format = px.channels == 1 ? TJPF_GRAY : TJPF_RGB;
  const int subsamp = px.channels == 1 ? TJSAMP_GRAY : TJSAMP_420;
  const int rc = tjCompress2(h.get(), px.data, static_cast<int>(px.width), static_cast<int>(px.stride),
                             static_cast<int>(px.height), format, &buf, &size, subsamp, quality, 0);
  std::unique_ptr<unsigned char, TjBufferDeleter> owned(buf);
  if (rc != 0) return std::unexpected(error_text(h.get()));
  return std::vector<std::uint8_t>(buf, buf + size);
}

}  // namespace tavrek

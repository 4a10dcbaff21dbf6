/*
 * Wraps TurboJPEG for header reads and encoding, while decoding goes through the row decoder. Each
 * call makes its own TurboJPEG handle, and TjHandle destroys it on every return path, so no two
 * calls ever share a handle.
 */
#include "image/jpeg_codec.h"

#include "image/jpeg_rows.h"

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

// Called with a null handle when the handle itself could not be made.
std::string error_text(void* h) { return tjGetErrorStr2(h); }

struct RawHeader {
  int width = 0, height = 0, subsamp = 0, colorspace = 0;
};

std::expected<RawHeader, std::string> header_of(void* h, std::span<const std::uint8_t> bytes) {
  RawHeader r;
  // TurboJPEG returns nonzero on failure and leaves its text on the handle.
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
  // Only the grey colourspace counts as grey; everything else is decoded as colour.
  return JpegHeader{static_cast<std::uint32_t>(r->width), static_cast<std::uint32_t>(r->height),
                    r->colorspace == TJCS_GRAY};
}

std::expected<Picture, std::string> decode_jpeg(std::span<const std::uint8_t> bytes) {
  return decode_jpeg_rows(bytes);
}

std::expected<std::vector<std::uint8_t>, std::string> encode_jpeg(const PixelView& px, int quality) {
  if (px.channels != 1 && px.channels != 3) return std::unexpected("JPEG encoding needs grey or RGB pixels");
  TjHandle h(tjInitCompress());
  if (!h) return std::unexpected(error_text(nullptr));
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  const int format = px.channels == 1 ? TJPF_GRAY : TJPF_RGB;
  // RGB is encoded with 4:2:0 chroma subsampling, and grey pixels with grey sampling.
  const int subsamp = px.channels == 1 ? TJSAMP_GRAY : TJSAMP_420;
  const int rc = tjCompress2(h.get(), px.data, static_cast<int>(px.width), static_cast<int>(px.stride),
                             static_cast<int>(px.height), format, &buf, &size, subsamp, quality, 0);
  // The buffer is owned at once, so it is freed on the error path as well.
  std::unique_ptr<unsigned char, TjBufferDeleter> owned(buf);
  if (rc != 0) return std::unexpected(error_text(h.get()));
  // Copied into the vector before `owned` frees TurboJPEG's buffer.
  return std::vector<std::uint8_t>(buf, buf + size);
}

}  // namespace tavrek

// A JPEG decoded at full size a band of rows at a time, through libjpeg's
// scanline interface: the whole picture is never held, only the band and
// libjpeg's own buffers (for a multi-scan file, its coefficient arrays).
#pragma once

#include <cstdint>
#include <expected>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>

#include "image/picture.h"

namespace tavrek {

// What libjpeg will hold to decode a picture of this header, and the picture
// itself as a whole decode holds it: `picture` bytes of `channels`-sample
// pixels (CMYK before its turn to RGB), and `coefficients` bytes of
// coefficient arrays for a file of several scans (0 for a single scan).
struct JpegDecodeNeed {
  std::uint64_t picture = 0;
  std::uint64_t coefficients = 0;
};

// A reduction libjpeg makes in the inverse DCT itself, num/denom of each side
// (rounded up), as TurboJPEG's scaling factors do: far cheaper than decoding at
// full size and shrinking after.
struct JpegScale {
  int num = 1;
  int denom = 1;
};

class JpegRows {
 public:
  // Reads the header. Refused, before anything large is allocated, when the
  // picture (at `scale`) and the coefficient arrays together would exceed the
  // allocation limit. `bytes` must outlive the reader.
  static std::expected<JpegRows, std::string> open(std::span<const std::uint8_t> bytes, JpegScale scale = {});

  JpegRows(JpegRows&&) noexcept;
  JpegRows& operator=(JpegRows&&) noexcept;
  ~JpegRows();

  // The size of the rows given, at the scale asked for.
  std::uint32_t width() const;
  std::uint32_t height() const;
  // 1 for a grey JPEG, else 3: CMYK and YCCK come as RGB.
  std::uint32_t channels() const;
  JpegDecodeNeed need() const;

  // The next rows, top to bottom, readable until the next call; an empty view
  // (height 0) once every row has been given. The samples are those a whole
  // decode by TurboJPEG gives. Data cut short still decodes, as libjpeg fills
  // it in; damage it cannot get past is an error.
  std::expected<PixelView, std::string> next_band();

  struct State;  // libjpeg's decoder and the band, at a fixed address

 private:
  explicit JpegRows(std::unique_ptr<State> s);
  std::unique_ptr<State> s_;
};

// The whole picture of the same rows.
std::expected<Picture, std::string> decode_jpeg_rows(std::span<const std::uint8_t> bytes);

class RowResizer;

// Decodes the rest of `rows` into shrinks, so that one decode makes several small
// pictures while never holding the whole one: each row goes made grey to every
// resizer of `grey`, and as decoded to `colour` when there is one. False when a
// band cannot be decoded.
bool shrink_jpeg_rows(JpegRows& rows, std::initializer_list<RowResizer*> grey, RowResizer* colour);

}  // namespace tavrek

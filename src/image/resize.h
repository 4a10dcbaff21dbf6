// Resizing with a triangle (tent) filter, each axis scaled by itself to the exact
// target size. When shrinking, the tent widens with the ratio, so every source
// pixel contributes; when enlarging, it is plain linear interpolation.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "image/image_analysis.h"
#include "image/picture.h"

namespace tavrek {

// `width` and `height` must be at least 1; the layout is kept.
Picture resize_triangle(const PixelView& in, std::uint32_t width, std::uint32_t height);

struct ResizeTaps;

// A picture given row by row, top to bottom, resized to one target size: the
// samples resize_triangle gives from the whole picture, while never holding
// more than the few rows of vertically filtered sums still open.
class RowResizer {
 public:
  // `width`, `height` and the target's sides must be at least 1.
  RowResizer(std::uint32_t width, std::uint32_t height, std::uint32_t channels, ImageSize target);
  // The next row of width × channels samples; each row once, in order.
  void add_row(const std::uint8_t* row);
  // The resized picture, once every row has been added.
  Picture take();

 private:
  std::uint32_t width_, height_, channels_;
  std::shared_ptr<const ResizeTaps> ty_, tx_;  // none when the size is kept
  Picture out_;
  std::uint32_t y_ = 0;     // rows added so far
  std::uint32_t next_ = 0;  // first output row not yet finished
  std::deque<std::vector<float>> open_;  // sums of output rows next_, next_ + 1, ...
  std::vector<std::vector<float>> spare_;
};

// Row y of a one-channel picture, asked for once each, top to bottom; the row
// need only stay readable until the next call.
using GreyRows = std::function<const std::uint8_t*(std::uint32_t y)>;

// A one-channel `width` × `height` picture given row by row, resized to each of
// `sizes` in one pass: the samples resize_triangle gives from the whole picture,
// without ever holding more than a few rows of it.
std::vector<Picture> resize_triangle_streamed(std::uint32_t width, std::uint32_t height, const GreyRows& rows,
                                              std::span<const ImageSize> sizes);

// Each plane resized as above, then interleaved: the same samples as resizing
// the interleaved picture, since every channel is filtered by itself.
Picture resize_triangle(const RgbPlanes& in, std::uint32_t width, std::uint32_t height);

}  // namespace tavrek

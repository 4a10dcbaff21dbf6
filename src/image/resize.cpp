/*
 * Builds a table of tent-filter taps for each axis and applies them in two passes. The vertical
 * pass adds weighted source rows into one float row, and the horizontal pass folds that row into
 * output bytes. resize_triangle runs this over a whole picture. RowResizer produces the same sums
 * from rows given one at a time: it keeps a deque of float rows for output rows whose taps are not
 * yet complete, and reuses the buffers of finished rows through a spare list.
 * resize_triangle_streamed hands each source row to one RowResizer per target size, and the planar
 * overload resizes each plane on its own before interleaving.
 */
#include "image/resize.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "image/pixel_convert.h"
#include "image/row_kernels.h"
#include "image/sample_rounding.h"

namespace tavrek {

// For each output position: the first source index and the normalised weights of
// the source indices that follow it.
struct ResizeTaps {
  // first[o] is the lowest source index for output o, and count[o] is how many consecutive source
  // indices it uses. offset[o] is where their weights start in the shared weights vector; each
  // output's weights are divided by their sum.
  std::vector<std::uint32_t> first;
  std::vector<std::uint32_t> count;
  std::vector<std::size_t> offset;  // into weights
  std::vector<float> weights;
};

namespace {

using Taps = ResizeTaps;

// Example: shrinking 10 to 5 gives ratio 2 and scale 2. Output 0 is centred at 1.0, lo =
// floor(-1.0) is clamped to 0, and hi = ceil(3.0) = 3. Sources 0, 1 and 2 lie at tent distances
// 0.25, 0.25 and 0.75, so they get raw weights 0.75, 0.75 and 0.25, which are then divided by
// 1.75.
Taps make_taps(std::uint32_t in, std::uint32_t out) {
  Taps t;
  t.first.resize(out);
  t.count.resize(out);
  t.offset.resize(out);
  const double ratio = static_cast<double>(in) / out;
  const double scale = std::max(ratio, 1.0);  // tent half-width in source pixels
  for (std::uint32_t o = 0; o < out; ++o) {
    // Maps the centre of output pixel o into source coordinates, so the two pictures' edges line
    // up.
    const double centre = (o + 0.5) * ratio;
    auto lo = static_cast<std::int64_t>(std::floor(centre - scale));
    auto hi = static_cast<std::int64_t>(std::ceil(centre + scale));
    // Clamping keeps at least one tap inside 0..in-1 for edge outputs, so count is never 0. Taps
    // past an edge are dropped, and dividing by the remaining sum makes up their weight.
    lo = std::clamp<std::int64_t>(lo, 0, in - 1);
    hi = std::clamp<std::int64_t>(hi, lo + 1, in);
    t.first[o] = static_cast<std::uint32_t>(lo);
    t.offset[o] = t.weights.size();
    double sum = 0;
    const std::size_t begin = t.weights.size();
    for (std::int64_t i = lo; i < hi; ++i) {
      const double d = std::abs((i + 0.5 - centre) / scale);
      // A linear falloff from 1 at the centre to 0 at one half-width.
      const double w = d < 1.0 ? 1.0 - d : 0.0;
      t.weights.push_back(static_cast<float>(w));
      sum += w;
    }
    if (sum <= 0) {  // centre beyond every tap's reach cannot happen, but keep the nearest
      std::fill(t.weights.begin() + begin, t.weights.end(), 0.0f);
      t.weights[begin] = 1.0f;
    } else {
      for (std::size_t k = begin; k < t.weights.size(); ++k) t.weights[k] = static_cast<float>(t.weights[k] / sum);
    }
    t.count[o] = static_cast<std::uint32_t>(hi - lo);
  }
  return t;
}

// The horizontal pass of one output row from its vertically filtered floats.
void horizontal_pass(const std::vector<float>& acc, const Taps& tx, std::uint32_t c, std::uint32_t width,
                     std::uint8_t* dst) {
  for (std::uint32_t ox = 0; ox < width; ++ox) {
    const float* ws = &tx.weights[tx.offset[ox]];
    // acc holds interleaved channels, so tap k of channel ch sits k·c + ch floats after the first
    // tap's pixel.
    const float* a = &acc[std::size_t{tx.first[ox]} * c];
    for (std::uint32_t ch = 0; ch < c; ++ch) {
      float v = 0;
      for (std::uint32_t k = 0; k < tx.count[ox]; ++k) v += ws[k] * a[std::size_t{k} * c + ch];
      dst[std::size_t{ox} * c + ch] = round_to_sample(v);
    }
  }
}

}  // namespace

Picture resize_triangle(const PixelView& in, std::uint32_t width, std::uint32_t height) {
  const std::uint32_t c = in.channels;
  Picture out = Picture::unset(width, height, c);
  const Taps ty = make_taps(in.height, height);
  const Taps tx = make_taps(in.width, width);
  const std::size_t row_len = std::size_t{in.width} * c;
  // One float row, reused for every output row and zeroed before each vertical pass.
  std::vector<float> acc(row_len);
  for (std::uint32_t oy = 0; oy < height; ++oy) {
    // Vertical pass into one row of floats, then the horizontal pass from it.
    std::fill(acc.begin(), acc.end(), 0.0f);
    for (std::uint32_t k = 0; k < ty.count[oy]; ++k) {
      const float w = ty.weights[ty.offset[oy] + k];
      // Zero weights are skipped here and in RowResizer alike, so both add the same terms in the
      // same order.
      if (w == 0.0f) continue;
      add_weighted_row(acc.data(), in.row(ty.first[oy] + k), row_len, w);
    }
    horizontal_pass(acc, tx, c, width, out.row(oy));
  }
  return out;
}

RowResizer::RowResizer(std::uint32_t width, std::uint32_t height, std::uint32_t channels, ImageSize target)
    : width_(width), height_(height), channels_(channels), out_(Picture::unset(target.width, target.height, channels)) {
  // At the same size the tent is one tap of weight 1: the rows are copied.
  if (target.width == width && target.height == height) return;
  // With no taps, add_row copies rows straight into the output.
  ty_ = std::make_shared<const Taps>(make_taps(height, target.height));
  tx_ = std::make_shared<const Taps>(make_taps(width, target.width));
}

void RowResizer::add_row(const std::uint8_t* row) {
  const std::uint32_t y = y_++;
  const std::size_t row_len = std::size_t{width_} * channels_;
  if (!ty_) {
    std::copy(row, row + row_len, out_.row(y));
    return;
  }
  const Taps& ty = *ty_;
  // Output rows whose taps reach row y, in order; each adds its taps in source
  // order, as the whole-picture pass does.
  for (std::uint32_t oy = next_; oy < out_.height && ty.first[oy] <= y; ++oy) {
    const std::size_t slot = oy - next_;
    // An output row met for the first time gets a zeroed buffer, taken from spare_ when one is
    // free. open_[slot] always belongs to output row next_ + slot.
    if (slot == open_.size()) {
      if (spare_.empty()) {
        open_.emplace_back(row_len, 0.0f);
      } else {
        open_.push_back(std::move(spare_.back()));
        spare_.pop_back();
        std::fill(open_.back().begin(), open_.back().end(), 0.0f);
      }
    }
    const std::uint32_t k = y - ty.first[oy];
    if (k >= ty.count[oy]) continue;
    const float w = ty.weights[ty.offset[oy] + k];
    if (w != 0.0f) add_weighted_row(open_[slot].data(), row, row_len, w);
  }
  // An output row is complete once its last tap, first + count - 1, is the row just added. It then
  // gets its horizontal pass, its buffer moves to spare_, and next_ advances. The last tap never
  // decreases with oy, so rows finish in order.
  while (next_ < out_.height && ty.first[next_] + ty.count[next_] == y + 1) {
    horizontal_pass(open_.front(), *tx_, channels_, out_.width, out_.row(next_));
    spare_.push_back(std::move(open_.front()));
    open_.pop_front();
    ++next_;
  }
}

// Moves the picture out, so it can be taken only once.
Picture RowResizer::take() { return std::move(out_); }

std::vector<Picture> resize_triangle_streamed(std::uint32_t width, std::uint32_t height, const GreyRows& rows,
                                              std::span<const ImageSize> sizes) {
  std::vector<RowResizer> targets;
  targets.reserve(sizes.size());
  for (const ImageSize s : sizes) targets.emplace_back(width, height, 1, s);
  for (std::uint32_t y = 0; y < height; ++y) {
    // rows(y) is called once per y, and every target reads the row before the next call, as
    // GreyRows requires.
    const std::uint8_t* row = rows(y);
    for (RowResizer& t : targets) t.add_row(row);
  }
  std::vector<Picture> out;
  for (RowResizer& t : targets) out.push_back(t.take());
  return out;
}

Picture resize_triangle(const RgbPlanes& in, std::uint32_t width, std::uint32_t height) {
  // Each plane is one channel, so each resize uses the one-channel form of the filter.
  const Picture r = resize_triangle(in.plane[0], width, height);
  const Picture g = resize_triangle(in.plane[1], width, height);
  const Picture b = resize_triangle(in.plane[2], width, height);
  return to_rgb(RgbPlanes{width, height, {r.view(), g.view(), b.view()}});
}

}  // namespace tavrek

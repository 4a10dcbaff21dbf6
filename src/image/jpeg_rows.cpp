#include "image/jpeg_rows.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>

#include "image/image_decoders.h"
#include "image/pixel_convert.h"
#include "image/resize.h"

namespace tavrek {
namespace {

// Rows asked of libjpeg at a time: a whole iMCU row of a 4:2:0 file, so each
// call gives a full band.
constexpr std::uint32_t kBandRows = 16;

// Hostile progressive files can hold thousands of scans, each a pass over every
// coefficient; TurboJPEG refuses more than this many, and so do we.
constexpr int kMostScans = 500;

}  // namespace

struct JpegRows::State {
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr err{};
  jpeg_progress_mgr progress{};
  std::jmp_buf jump{};
  char text[JMSG_LENGTH_MAX] = {};
  bool created = false;
  std::uint32_t width = 0, height = 0;
  std::uint32_t decoded_channels = 0;  // what libjpeg writes: 1, 3 or 4 (CMYK)
  JpegDecodeNeed need;
  PixelBuffer band;  // kBandRows rows as libjpeg writes them
  PixelBuffer rgb;   // the band turned to RGB, for CMYK files
  std::vector<JSAMPROW> rows;

  ~State() {
    if (created) jpeg_destroy_decompress(&cinfo);
  }
};

namespace {

using State = JpegRows::State;

State& state_of(j_common_ptr c) { return *static_cast<State*>(c->client_data); }

[[noreturn]] void on_error(j_common_ptr c) {
  State& s = state_of(c);
  c->err->format_message(c, s.text);
  std::longjmp(s.jump, 1);
}

// Warnings (data cut short, a bad marker libjpeg gets past) leave a usable
// picture, as they do in TurboJPEG; nothing is printed.
void on_message(j_common_ptr, int) {}

void on_progress(j_common_ptr c) {
  auto* d = reinterpret_cast<j_decompress_ptr>(c);
  if (d->input_scan_number > kMostScans) {
    State& s = state_of(c);
    std::snprintf(s.text, sizeof s.text, "Progressive JPEG image has more than %d scans", kMostScans);
    std::longjmp(s.jump, 1);
  }
}

// The coefficient arrays libjpeg allocates for a file of several scans: a block
// of 64 coefficients for every 8 × 8 block of each component, its rows and
// columns of blocks rounded up to the component's sampling factors.
std::uint64_t coefficient_bytes(j_decompress_ptr d) {
  if (!jpeg_has_multiple_scans(d)) return 0;
  std::uint64_t sum = 0;
  for (int i = 0; i < d->num_components; ++i) {
    const jpeg_component_info& c = d->comp_info[i];
    const auto up = [](std::uint64_t v, std::uint64_t m) { return m == 0 ? v : (v + m - 1) / m * m; };
    sum += up(c.width_in_blocks, c.h_samp_factor) * up(c.height_in_blocks, c.v_samp_factor) * sizeof(JBLOCK);
  }
  return sum;
}

// Every call into libjpeg is made inside one of these frames, where its errors
// land: nothing in them has a destructor for the jump to skip.
bool create(State& s) {
  if (setjmp(s.jump)) return false;
  jpeg_create_decompress(&s.cinfo);
  s.created = true;
  return true;
}

bool read_header(State& s, std::span<const std::uint8_t> bytes, JpegScale scale) {
  if (setjmp(s.jump)) return false;
  jpeg_mem_src(&s.cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&s.cinfo, TRUE);
  s.need.coefficients = coefficient_bytes(&s.cinfo);
  s.cinfo.scale_num = static_cast<unsigned>(scale.num);
  s.cinfo.scale_denom = static_cast<unsigned>(scale.denom);
  return true;
}

bool calc_output_size(State& s) {
  if (setjmp(s.jump)) return false;
  jpeg_calc_output_dimensions(&s.cinfo);
  return true;
}

bool start(State& s) {
  if (setjmp(s.jump)) return false;
  jpeg_start_decompress(&s.cinfo);
  return true;
}

bool read_band(State& s, std::uint32_t& got) {
  if (setjmp(s.jump)) return false;
  while (got < kBandRows && s.cinfo.output_scanline < s.cinfo.output_height) {
    got += jpeg_read_scanlines(&s.cinfo, s.rows.data() + got, kBandRows - got);
  }
  return true;
}

}  // namespace

JpegRows::JpegRows(std::unique_ptr<State> s) : s_(std::move(s)) {}
JpegRows::JpegRows(JpegRows&&) noexcept = default;
JpegRows& JpegRows::operator=(JpegRows&&) noexcept = default;
JpegRows::~JpegRows() = default;

std::uint32_t JpegRows::width() const { return s_->width; }
std::uint32_t JpegRows::height() const { return s_->height; }
std::uint32_t JpegRows::channels() const { return s_->decoded_channels == 1 ? 1 : 3; }
JpegDecodeNeed JpegRows::need() const { return s_->need; }

std::expected<JpegRows, std::string> JpegRows::open(std::span<const std::uint8_t> bytes, JpegScale scale) {
  auto s = std::make_unique<State>();
  s->cinfo.err = jpeg_std_error(&s->err);
  s->err.error_exit = on_error;
  s->err.emit_message = on_message;
  s->cinfo.client_data = s.get();
  if (!create(*s)) return std::unexpected(std::string(s->text));
  s->progress.progress_monitor = on_progress;
  s->cinfo.progress = &s->progress;
  if (scale.num <= 0 || scale.denom <= 0) return std::unexpected("invalid JPEG scaling factor");
  if (!read_header(*s, bytes, scale)) return std::unexpected(std::string(s->text));

  jpeg_decompress_struct& c = s->cinfo;
  switch (c.jpeg_color_space) {
    case JCS_GRAYSCALE: c.out_color_space = JCS_GRAYSCALE, s->decoded_channels = 1; break;
    case JCS_CMYK:
    case JCS_YCCK: c.out_color_space = JCS_CMYK, s->decoded_channels = 4; break;
    default: c.out_color_space = JCS_RGB, s->decoded_channels = 3; break;
  }
  if (!calc_output_size(*s)) return std::unexpected(std::string(s->text));
  s->width = c.output_width;
  s->height = c.output_height;
  if (!fits_allocation_limit(s->width, s->height, s->decoded_channels)) return std::unexpected(allocation_limit_text());
  s->need.picture = std::uint64_t{s->width} * s->height * s->decoded_channels;
  if (s->need.coefficients > kAllocationLimit - s->need.picture) return std::unexpected(allocation_limit_text());
  // What the checks above leave out is small; should libjpeg still ask for more
  // in all, it refuses rather than spill to a backing store.
  c.mem->max_memory_to_use = static_cast<long>(kAllocationLimit);
  if (!start(*s)) return std::unexpected(std::string(s->text));

  const std::size_t row_bytes = std::size_t{s->width} * s->decoded_channels;
  s->band.resize(row_bytes * kBandRows);
  s->rows.resize(kBandRows);
  for (std::uint32_t i = 0; i < kBandRows; ++i) s->rows[i] = s->band.data() + i * row_bytes;
  if (s->decoded_channels == 4) s->rgb.resize(std::size_t{s->width} * 3 * kBandRows);
  return JpegRows(std::move(s));
}

std::expected<PixelView, std::string> JpegRows::next_band() {
  State& s = *s_;
  std::uint32_t got = 0;
  if (!read_band(s, got)) return std::unexpected(std::string(s.text));
  if (s.decoded_channels != 4) {
    return PixelView{s.width, got, s.decoded_channels, std::size_t{s.width} * s.decoded_channels, s.band.data()};
  }
  // libjpeg hands Adobe's inverted CMYK through as stored: each value is already
  // 255 minus the ink, so the product with K gives the light that remains.
  const std::uint8_t* src = s.band.data();
  std::uint8_t* dst = s.rgb.data();
  for (std::size_t i = 0, n = std::size_t{s.width} * got; i < n; ++i, src += 4, dst += 3) {
    for (int k = 0; k < 3; ++k) dst[k] = static_cast<std::uint8_t>((src[k] * src[3] + 127) / 255);
  }
  return PixelView{s.width, got, 3, std::size_t{s.width} * 3, s.rgb.data()};
}

std::expected<Picture, std::string> decode_jpeg_rows(std::span<const std::uint8_t> bytes) {
  auto rows = JpegRows::open(bytes);
  if (!rows) return std::unexpected(rows.error());
  Picture p = Picture::unset(rows->width(), rows->height(), rows->channels());
  for (std::uint32_t y = 0; y < p.height;) {
    const auto band = rows->next_band();
    if (!band) return std::unexpected(band.error());
    if (band->height == 0) break;  // libjpeg gives every row; this only guards the loop
    std::memcpy(p.row(y), band->data, band->height * p.row_bytes());
    y += band->height;
  }
  return p;
}

bool shrink_jpeg_rows(JpegRows& rows, std::initializer_list<RowResizer*> grey, RowResizer* colour) {
  std::vector<std::uint8_t> grey_row(rows.width());
  for (;;) {
    const auto band = rows.next_band();
    if (!band) return false;
    if (band->height == 0) return true;
    for (std::uint32_t y = 0; y < band->height; ++y) {
      const std::uint8_t* g = band->row(y);
      if (band->channels != 1) {
        grey_row_of(*band, y, grey_row.data());
        g = grey_row.data();
      }
      for (RowResizer* r : grey) r->add_row(g);
      if (colour) colour->add_row(band->row(y));
    }
  }
}

}  // namespace tavrek

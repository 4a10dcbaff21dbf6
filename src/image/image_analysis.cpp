#include "image/image_analysis.h"

#include "image/difference_hash.h"
#include "image/embedded_jpeg.h"
#include "image/exif.h"
#include "image/file_bytes.h"
#include "image/heif_decoder.h"
#include "image/image_decoders.h"
#include "image/jpeg_rows.h"
#include "image/orientation.h"
#include "image/pixel_convert.h"
#include "image/raw_tiff.h"
#include "image/resize.h"
#include "image/sharpness.h"
#include "previews/preview_jpeg.h"
#include "walk/photo_files.h"

namespace tavrek {
namespace {

ImageSize turned(ImageSize s, std::uint16_t orientation) {
  return orientation_swaps_axes(orientation) ? ImageSize{s.height, s.width} : s;
}

Picture shrunk_rgb(const PixelView& pixels, ImageSize target) {
  return to_rgb(resize_triangle(pixels, target.width, target.height).view());
}

Picture shrunk_rgb(const RgbPlanes& pixels, ImageSize target) {
  return resize_triangle(pixels, target.width, target.height);
}

// Hash, score and (when asked) grid preview of a picture given in its stored
// orientation, `stored` its size. Turning commutes with the per-pixel grey conversion and
// with the per-axis resize, so the small grey and preview pictures are turned
// rather than the whole decode. An upright picture that is to be shrunk is
// never made grey whole: its grey rows go straight into both shrinks.
template <typename Pixels>
void finish(ImageAnalysis& a, const Pixels& pixels, ImageSize stored, std::uint16_t orientation, bool preview) {
  const ImageSize scored = sharpness_size(turned(stored, orientation));
  if (!orientation_turns(orientation) && (scored.width != pixels.width || scored.height != pixels.height)) {
    std::vector<std::uint8_t> row(pixels.width);
    const GreyRows rows = [&](std::uint32_t y) {
      grey_row_of(pixels, y, row.data());
      return row.data();
    };
    const ImageSize sizes[2] = {{kHashWidth, kHashHeight}, scored};
    const std::vector<Picture> small = resize_triangle_streamed(pixels.width, pixels.height, rows, sizes);
    a.phash = difference_hash_of_shrunk(small[0]);
    a.blur = sharpness_score(small[1]);
  } else {
    Picture grey = to_grey(pixels);
    apply_orientation(grey, orientation);
    a.phash = difference_hash(grey);
    a.blur = sharpness_score(grey, turned(stored, orientation));
  }
  if (!preview) return;
  const ImageSize target = grid_preview_size(stored);
  Picture small = target.width == pixels.width && target.height == pixels.height
                      ? to_rgb(pixels)
                      : shrunk_rgb(pixels, target);
  apply_orientation(small, orientation);
  a.preview_jpeg = encode_preview_jpeg(small.view());
}

// Hash, score and (when asked) grid preview of a JPEG, decoded at full size a
// band of rows at a time straight into the shrinks, so only a few rows of it are
// ever held. The small pictures are made at the stored orientation, at the sizes
// the turned picture needs, and then turned, as `finish` does.
bool finish_jpeg(ImageAnalysis& a, std::span<const std::uint8_t> jpeg, std::uint16_t orientation, bool preview,
                 ImageSize& stored) {
  auto rows = JpegRows::open(jpeg);
  if (!rows) return false;
  const std::uint32_t w = rows->width(), h = rows->height();
  stored = {w, h};
  const auto at_stored = [&](ImageSize upright) { return turned(upright, orientation); };
  RowResizer hash(w, h, 1, at_stored({kHashWidth, kHashHeight}));
  RowResizer score(w, h, 1, at_stored(sharpness_size(turned(stored, orientation))));
  std::optional<RowResizer> small;
  if (preview) small.emplace(w, h, rows->channels(), grid_preview_size(stored));
  if (!shrink_jpeg_rows(*rows, {&hash, &score}, small ? &*small : nullptr)) return false;
  Picture hashed = hash.take();
  apply_orientation(hashed, orientation);
  a.phash = difference_hash_of_shrunk(hashed);
  Picture scored = score.take();
  apply_orientation(scored, orientation);
  a.blur = sharpness_score(scored);
  if (small) {
    Picture p = small->take();
    if (p.channels != 3) p = to_rgb(p.view());
    apply_orientation(p, orientation);
    a.preview_jpeg = encode_preview_jpeg(p.view());
  }
  return true;
}

// The EXIF of bytes the analysis holds: its orientation, and the capture text
// kept for the photo info.
std::uint16_t take_exif(ImageAnalysis& a, std::span<const std::uint8_t> bytes) {
  ExifFacts exif = read_exif_facts(bytes);
  a.exif_read = true;
  a.exif_date_time = std::move(exif.date_time_original);
  return exif.orientation;
}

// The file's bytes are dropped as soon as the picture is decoded: with many
// workers, large files held through the rest of the analysis add up. A JPEG is
// decoded while it is analysed, so its bytes stay to the end.

ImageAnalysis analyse_raw(const std::filesystem::path& path, const AnalysisOptions& options) {
  ImageAnalysis a;
  auto bytes = read_file_bytes(path);
  if (!bytes) return a;
  const RawTiffInfo info = parse_raw_tiff(*bytes);
  a.taken = info.taken;
  const auto jpeg = find_embedded_jpeg(*bytes, options.cancel);
  if (!jpeg) return a;
  const std::uint16_t o = info.orientation.value_or(1);
  ImageSize stored;
  if (!finish_jpeg(a, *jpeg, o, true, stored)) return a;
  if (info.size) a.size = info.orientation ? turned(*info.size, *info.orientation) : *info.size;
  return a;
}

ImageAnalysis analyse_heif(const std::filesystem::path& path, const AnalysisOptions& options) {
  ImageAnalysis a;
  auto bytes = read_file_bytes(path);
  if (!bytes) return a;
  const std::uint16_t o = heif_remaining_orientation(*bytes, take_exif(a, *bytes));
  const auto picture = decode_heif_bytes(*bytes, options.heif_threads);
  bytes = {};
  if (!picture) return a;
  const ImageSize stored{picture->width(), picture->height()};
  std::visit([&](const auto& pixels) { finish(a, pixels, stored, o, true); }, picture->pixels());
  a.size = turned(stored, o);
  return a;
}

ImageAnalysis analyse_other(const std::filesystem::path& path) {
  ImageAnalysis a;
  const std::string ext = lower_extension(path).value_or("");
  if (ext == "jpg" || ext == "jpeg") {
    auto bytes = read_file_bytes(path);
    if (!bytes) return a;
    const std::uint16_t o = take_exif(a, *bytes);
    ImageSize stored;
    if (!finish_jpeg(a, *bytes, o, false, stored)) return a;
    a.size = turned(stored, o);
    return a;
  }
  DecodeResult picture = std::unexpected(std::string());
  std::uint16_t o = 1;
  if (ext == "png" || ext == "gif" || ext == "tif" || ext == "tiff") {
    picture = ext == "png" ? decode_png_file(path) : ext == "gif" ? decode_gif_file(path) : decode_tiff_file(path);
    if (picture) {
      if (const auto bytes = read_file_bytes(path)) o = take_exif(a, *bytes);
    }
  } else if (ext == "webp" || ext == "bmp") {
    auto bytes = read_file_bytes(path);
    if (!bytes) return a;
    picture = ext == "webp" ? decode_webp(*bytes) : decode_bmp(*bytes);
    if (picture) o = take_exif(a, *bytes);
    bytes = {};
  }
  // avif, and anything else, has no decoder.
  if (!picture) return a;
  const ImageSize stored{picture->width, picture->height};
  // The web view cannot draw a TIFF, so it gets a grid preview as RAW and HEIF photos do.
  finish(a, picture->view(), stored, o, ext == "tif" || ext == "tiff");
  a.size = turned(stored, o);
  return a;
}

}  // namespace

ImageAnalysis analyse_image(const std::filesystem::path& path, const AnalysisOptions& options) {
  if (is_raw_file(path)) return analyse_raw(path, options);
  if (is_heif_file(path)) return analyse_heif(path, options);
  return analyse_other(path);
}

}  // namespace tavrek

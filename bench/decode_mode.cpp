// The decode benchmarks, each over every photo below FOLDER:
//
//   tavrek-bench decode-stages FOLDER [--repeat K]
//     one photo at a time, the time of each stage of the analysis (read, locate
//     the rendition, EXIF orientation, decode, grey and turn, hash, sharpness,
//     grid preview, photo info), medians over K runs summed over the photos, and
//     each stage's share. A JPEG is decoded a band of rows at a time straight
//     into its shrinks: its "decode" holds the grey rows and the shrinks too.
//   tavrek-bench decode-check FOLDER
//     the analysis of every JPEG (and RAW rendition) against the definition
//     taken literally: the picture decoded whole by TurboJPEG, turned, made
//     grey, hashed and scored. The hash bits that differ per photo and the
//     sharpness ratio; for every NAME-blur.jpg beside NAME.jpg, whether the
//     sharp copy scores higher under both.
//   tavrek-bench decode-run FOLDER [--workers N] [--heif-threads T] [--repeat K]
//     analyse_image and read_photo_info of every photo on N workers (default 8):
//     photos per second (median of K runs) and the process's peak memory. Run it
//     in its own process for a clean memory peak.
#include <tbb/parallel_for_each.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <variant>

#include <turbojpeg.h>

#include "bench_mode.h"
#include "bench_util.h"
#include "image/difference_hash.h"
#include "image/embedded_jpeg.h"
#include "image/exif.h"
#include "image/file_bytes.h"
#include "image/heif_decoder.h"
#include "image/image_analysis.h"
#include "image/image_decoders.h"
#include "image/image_libraries.h"
#include "image/jpeg_codec.h"
#include "image/jpeg_rows.h"
#include "image/orientation.h"
#include "image/pixel_convert.h"
#include "image/raw_tiff.h"
#include "image/resize.h"
#include "image/sharpness.h"
#include "info/photo_info.h"
#include "json/json_writer.h"
#include "previews/preview_jpeg.h"
#include "walk/photo_files.h"
#include "walk/photo_walk.h"

namespace tavrek::bench {
namespace {

std::vector<std::string> photos_below(const std::string& folder) {
  std::vector<std::string> out;
  PhotoWalk walk(folder);
  while (auto p = walk.next()) out.push_back(std::move(*p));
  std::sort(out.begin(), out.end());
  return out;
}

const char* const kStages[] = {"read", "locate", "exif", "decode", "grey", "hash", "sharpness", "preview", "info"};

using StageTimes = std::map<std::string, double>;

// One pass of the analysis of one photo, stage by stage, as analyse_image does it.
StageTimes time_stages(const std::filesystem::path& path) {
  StageTimes t;
  double at = now_seconds();
  const auto lap = [&](const char* stage) {
    const double now = now_seconds();
    t[stage] += now - at;
    at = now;
  };
  const std::string ext = lower_extension(path).value_or("");
  auto bytes = read_file_bytes(path);
  lap("read");
  if (!bytes) return t;
  std::optional<Picture> owned;
  std::optional<HeifPicture> heif;
  std::variant<PixelView, RgbPlanes> pixels;
  ImageSize stored;
  std::uint16_t o = 1;
  bool preview = false;
  // The last two stages, the same for every kind: the grid preview, from the
  // picture shrunk at its stored orientation, and the photo info.
  const auto encode_preview = [&](Picture small) {
    apply_orientation(small, o);
    (void)encode_preview_jpeg(small.view());
    lap("preview");
  };
  const auto read_info = [&] {
    ImageAnalysis a;
    a.size = stored;
    (void)read_photo_info(path, a, path.native());
    lap("info");
  };
  if (is_raw_file(path) || ext == "jpg" || ext == "jpeg") {
    std::span<const std::uint8_t> jpeg(*bytes);
    preview = is_raw_file(path);
    if (preview) {
      const RawTiffInfo info = parse_raw_tiff(jpeg);
      const auto found = find_embedded_jpeg(jpeg);
      o = info.orientation.value_or(1);
      lap("locate");
      if (!found) return t;
      jpeg = *found;
    } else {
      o = read_exif_orientation(jpeg);
      lap("exif");
    }
    auto rows = JpegRows::open(jpeg);
    if (!rows) return t;
    stored = {rows->width(), rows->height()};
    const auto at_stored = [&](ImageSize s) { return orientation_swaps_axes(o) ? ImageSize{s.height, s.width} : s; };
    const ImageSize upright = at_stored(stored);
    RowResizer hash(stored.width, stored.height, 1, at_stored({kHashWidth, kHashHeight}));
    RowResizer score(stored.width, stored.height, 1, at_stored(sharpness_size(upright)));
    std::optional<RowResizer> small;
    if (preview) small.emplace(stored.width, stored.height, rows->channels(), grid_preview_size(stored));
    if (!shrink_jpeg_rows(*rows, {&hash, &score}, small ? &*small : nullptr)) return t;
    lap("decode");
    Picture h = hash.take();
    apply_orientation(h, o);
    (void)difference_hash_of_shrunk(h);
    lap("hash");
    Picture sc = score.take();
    apply_orientation(sc, o);
    (void)sharpness_score(sc);
    lap("sharpness");
    if (small) {
      Picture p = small->take();
      encode_preview(p.channels == 3 ? std::move(p) : to_rgb(p.view()));
    }
    read_info();
    return t;
  } else if (is_heif_file(path)) {
    auto p = decode_heif_bytes(*bytes, 0);
    lap("decode");
    if (!p) return t;
    heif = std::move(*p);
    pixels = heif->pixels();
    stored = {heif->width(), heif->height()};
    o = heif_remaining_orientation(*bytes);
    lap("exif");
    preview = true;
  } else {
    DecodeResult p = ext == "png" ? decode_png_file(path) : ext == "webp" ? decode_webp(*bytes) : std::unexpected("");
    lap("decode");
    if (!p) return t;
    owned = std::move(*p);
    pixels = owned->view();
    stored = {owned->width, owned->height};
    o = read_exif_orientation(path);
    lap("exif");
  }
  Picture grey = std::visit([](const auto& v) { return to_grey(v); }, pixels);
  apply_orientation(grey, o);
  lap("grey");
  (void)difference_hash(grey);
  lap("hash");
  (void)sharpness_score(grey, orientation_swaps_axes(o) ? ImageSize{stored.height, stored.width} : stored);
  lap("sharpness");
  if (preview) {
    const ImageSize target = grid_preview_size(stored);
    encode_preview(std::visit(
        [&](const auto& v) {
          Picture shrunk = resize_triangle(v, target.width, target.height);
          return shrunk.channels == 3 ? std::move(shrunk) : to_rgb(shrunk.view());
        },
        pixels));
  }
  read_info();
  return t;
}

void write_stages(json::Writer& w, const StageTimes& t) {
  double total = 0;
  for (const auto& [k, v] : t) total += v;
  w.key("total_seconds");
  w.f64(total);
  for (const char* s : kStages) {
    const auto it = t.find(s);
    const double v = it == t.end() ? 0 : it->second;
    w.key(std::string(s) + "_seconds");
    w.f64(v);
    w.key(std::string(s) + "_share");
    w.f64(total > 0 ? v / total : 0);
  }
}

int stages_mode(const std::vector<std::string>& argv) {
  const Args args(argv);
  const auto repeat = args.count("repeat", 3);
  if (!args.check({"repeat"}).empty() || args.positional().size() != 1 || !repeat || *repeat == 0) {
    std::fprintf(stderr, "usage: tavrek-bench decode-stages FOLDER [--repeat K]\n");
    return 2;
  }
  init_image_libraries();
  const auto files = photos_below(args.positional()[0]);
  // Per photo and stage, the median over the runs; then summed over the photos.
  StageTimes sum;
  for (const auto& f : files) {
    std::map<std::string, std::vector<double>> runs;
    for (unsigned long r = 0; r < *repeat; ++r) {
      for (const auto& [k, v] : time_stages(f)) runs[k].push_back(v);
    }
    for (auto& [k, v] : runs) sum[k] += median(v);
  }
  std::string out;
  json::Writer w(out);
  w.begin_object();
  w.key("photos");
  w.u64(files.size());
  write_stages(w, sum);
  w.end_object();
  std::printf("%s\n", out.c_str());
  return 0;
}

// The picture of JPEG bytes as TurboJPEG decodes it whole (CMYK turned to RGB as
// the program does), or none.
std::optional<Picture> turbojpeg_picture(std::span<const std::uint8_t> jpeg) {
  tjhandle h = tjInitDecompress();
  int w = 0, ht = 0, sub = 0, cs = 0;
  std::optional<Picture> out;
  if (h && tjDecompressHeader3(h, jpeg.data(), jpeg.size(), &w, &ht, &sub, &cs) == 0) {
    const bool grey = cs == TJCS_GRAY, cmyk = cs == TJCS_CMYK || cs == TJCS_YCCK;
    Picture p(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(ht), grey ? 1 : cmyk ? 4 : 3);
    if (tjDecompress2(h, jpeg.data(), jpeg.size(), p.pixels.data(), w, 0, ht, grey ? TJPF_GRAY : cmyk ? TJPF_CMYK : TJPF_RGB,
                      TJFLAG_LIMITSCANS) == 0 ||
        tjGetErrorCode(h) == TJERR_WARNING) {
      if (cmyk) {
        Picture rgb(p.width, p.height, 3);
        for (std::size_t i = 0; i < std::size_t{p.width} * p.height; ++i) {
          for (int c = 0; c < 3; ++c) {
            rgb.pixels[3 * i + c] = static_cast<std::uint8_t>((p.pixels[4 * i + c] * p.pixels[4 * i + 3] + 127) / 255);
          }
        }
        p = std::move(rgb);
      }
      out = std::move(p);
    }
  }
  if (h) tjDestroy(h);
  return out;
}

// Hash and score by the definition, from the whole decoded picture.
std::optional<ImageAnalysis> reference_analysis(const std::string& f) {
  auto bytes = read_file_bytes(f);
  if (!bytes) return std::nullopt;
  std::span<const std::uint8_t> jpeg(*bytes);
  std::uint16_t o = 1;
  if (is_raw_file(f)) {
    o = parse_raw_tiff(jpeg).orientation.value_or(1);
    const auto found = find_embedded_jpeg(jpeg);
    if (!found) return std::nullopt;
    jpeg = *found;
  } else {
    o = read_exif_orientation(jpeg);
  }
  auto picture = turbojpeg_picture(jpeg);
  if (!picture) return std::nullopt;
  apply_orientation(*picture, o);
  const Picture grey = to_grey(picture->view());
  ImageAnalysis a;
  a.phash = difference_hash(grey);
  a.blur = sharpness_score(grey);
  return a;
}

int check_mode(const std::vector<std::string>& argv) {
  const Args args(argv);
  if (!args.check({}).empty() || args.positional().size() != 1) {
    std::fprintf(stderr, "usage: tavrek-bench decode-check FOLDER\n");
    return 2;
  }
  init_image_libraries();
  const auto files = photos_below(args.positional()[0]);
  std::map<std::string, std::pair<ImageAnalysis, ImageAnalysis>> jpegs;  // analysed, reference
  std::vector<int> bits_per_photo;
  int worst = 0;
  std::vector<double> ratios;
  for (const auto& f : files) {
    const std::string ext = lower_extension(f).value_or("");
    if (ext != "jpg" && ext != "jpeg" && !is_raw_file(f)) continue;
    ImageAnalysis analysed = analyse_image(f);
    std::optional<ImageAnalysis> reference = reference_analysis(f);
    if (!analysed.phash || !reference) continue;
    ImageAnalysis full = std::move(*reference);
    const int bits = __builtin_popcountll(*analysed.phash ^ *full.phash);
    bits_per_photo.push_back(bits);
    worst = std::max(worst, bits);
    ratios.push_back(*full.blur > 0 ? *analysed.blur / *full.blur : 1);
    jpegs.emplace(f, std::pair{std::move(analysed), std::move(full)});
  }
  int pairs = 0, order_kept_analysed = 0, order_kept_reference = 0;
  for (const auto& [name, a] : jpegs) {
    if (!name.ends_with("-blur.jpg")) continue;
    const auto sharp = jpegs.find(name.substr(0, name.size() - 9) + ".jpg");
    if (sharp == jpegs.end()) continue;
    ++pairs;
    order_kept_analysed += *sharp->second.first.blur > *a.first.blur;
    order_kept_reference += *sharp->second.second.blur > *a.second.blur;
  }
  std::map<int, int> histogram;
  for (int b : bits_per_photo) ++histogram[b];
  std::string out;
  json::Writer w(out);
  w.begin_object();
  w.key("jpegs"); w.u64(bits_per_photo.size());
  w.key("max_hash_bits_differing"); w.i64(worst);
  w.key("hash_bits_histogram");
  w.begin_object();
  for (const auto& [b, n] : histogram) {
    w.key(std::to_string(b));
    w.i64(n);
  }
  w.end_object();
  // Analysed over reference sharpness score, per photo; and how many are more than 1 % off.
  const auto off = std::count_if(ratios.begin(), ratios.end(), [](double r) { return r < 0.99 || r > 1.01; });
  w.key("sharpness_over_one_percent_off"); w.i64(off);
  std::sort(ratios.begin(), ratios.end());
  w.key("sharpness_ratio_min"); w.f64(ratios.empty() ? 0 : ratios.front());
  w.key("sharpness_ratio_median"); w.f64(median(ratios));
  w.key("sharpness_ratio_max"); w.f64(ratios.empty() ? 0 : ratios.back());
  w.key("blur_pairs"); w.i64(pairs);
  w.key("order_kept_analysed"); w.i64(order_kept_analysed);
  w.key("order_kept_reference"); w.i64(order_kept_reference);
  w.end_object();
  std::printf("%s\n", out.c_str());
  return 0;
}

int run_mode_fn(const std::vector<std::string>& argv) {
  const Args checked(argv);
  const auto workers = checked.count("workers", 8);
  const auto heif_threads = checked.count("heif-threads", 0);
  const auto repeat = checked.count("repeat", 3);
  if (!checked.check({"workers", "heif-threads", "repeat"}).empty() || checked.positional().size() != 1 || !workers ||
      *workers == 0 || !heif_threads || !repeat || *repeat == 0) {
    std::fprintf(stderr, "usage: tavrek-bench decode-run FOLDER [--workers N] [--heif-threads T] [--repeat K]\n");
    return 2;
  }
  init_image_libraries();
  const auto files = photos_below(checked.positional()[0]);
  const AnalysisOptions options{.heif_threads = static_cast<int>(*heif_threads)};
  tbb::task_arena arena(static_cast<int>(*workers));
  std::vector<double> seconds;
  std::size_t decoded = 0;
  for (unsigned long r = 0; r < *repeat; ++r) {
    std::atomic<std::size_t> ok{0};
    const double t = now_seconds();
    arena.execute([&] {
      tbb::parallel_for_each(files.begin(), files.end(), [&](const std::string& f) {
        const ImageAnalysis a = analyse_image(f, options);
        (void)read_photo_info(f, a, f);
        if (a.phash) ok.fetch_add(1, std::memory_order_relaxed);
      });
    });
    seconds.push_back(now_seconds() - t);
    decoded = ok.load();
  }
  std::string out;
  json::Writer w(out);
  w.begin_object();
  w.key("photos"); w.u64(files.size());
  w.key("decoded"); w.u64(decoded);
  w.key("workers"); w.u64(*workers);
  w.key("heif_threads"); w.u64(*heif_threads);
  w.key("median_seconds"); w.f64(median(seconds));
  w.key("photos_per_second"); w.f64(static_cast<double>(files.size()) / median(seconds));
  w.key("peak_rss_mb"); w.f64(peak_rss_mb());
  w.end_object();
  std::printf("%s\n", out.c_str());
  return 0;
}

}  // namespace

TAVREK_BENCH_MODE("decode-stages", "decode-stages FOLDER [--repeat K]", stages_mode);
TAVREK_BENCH_MODE("decode-check", "decode-check FOLDER", check_mode);
TAVREK_BENCH_MODE("decode-run", "decode-run FOLDER [--workers N] [--heif-threads T] [--repeat K]", run_mode_fn);

}  // namespace tavrek::bench

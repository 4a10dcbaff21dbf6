// tavrek-bench packed-raw DIR [--repeat K] [--reference-bytes N]: the search for
// a RAW file's embedded JPEG on files packed with false starts. Writes 10 MB
// .dng files below DIR: "plain" (TIFF header, one 1600x1200 JPEG, filler),
// "starts" (FF D8 FF over and over, then the same JPEG) and "comments" (false
// starts nested in comment segments, whose markers each run on through every
// later segment), and times analyse_image on each file and find_embedded_jpeg
// on its bytes: medians of K runs (default 5) and ratios to "plain". Then, on
// the first N bytes of "starts" and "comments" (default 256 KiB) with the JPEG
// after them, the search against TurboJPEG reading every start's header to the
// end of the data, the way it was read before the marker walk.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "bench_mode.h"
#include "bench_util.h"
#include "image/embedded_jpeg.h"
#include "image/image_analysis.h"
#include "image/jpeg_codec.h"
#include "image/picture.h"
#include "json/json_writer.h"

namespace tavrek::bench {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* kUsage = "packed-raw DIR [--repeat K] [--reference-bytes N]";
constexpr std::size_t kFileBytes = 10 << 20;

Bytes pattern_jpeg() {
  Picture p(1600, 1200, 3);
  for (std::uint32_t y = 0; y < p.height; ++y) {
    for (std::uint32_t x = 0; x < p.width; ++x) {
      std::uint8_t* px = p.row(y) + 3 * x;
      px[0] = static_cast<std::uint8_t>(x / 7), px[1] = static_cast<std::uint8_t>(y / 5);
      px[2] = static_cast<std::uint8_t>((x ^ y) & 0xFF);
    }
  }
  return encode_jpeg(p.view(), 90).value_or(Bytes{});
}

// `head` repeated to fill the file but for the JPEG and a tail of filler.
Bytes packed(const Bytes& head, const Bytes& unit, const Bytes& jpeg) {
  Bytes b = head;
  const std::size_t room = kFileBytes - jpeg.size() - 4096;
  while (b.size() + unit.size() <= room) b.insert(b.end(), unit.begin(), unit.end());
  b.resize(b.size() + 16, 0x11);  // a start overlapping the JPEG's would hide it
  b.insert(b.end(), jpeg.begin(), jpeg.end());
  b.resize(kFileBytes, 0);
  return b;
}

std::optional<std::size_t> search_to_the_end(std::span<const std::uint8_t> b) {
  std::optional<std::size_t> chosen;
  std::uint64_t best = 0;
  for (std::size_t p = 0; p + 1024 <= b.size(); ++p) {
    if (b[p] != 0xFF || b[p + 1] != 0xD8 || b[p + 2] != 0xFF) continue;
    // The scan goes on three bytes after a start.
    const std::size_t at = p;
    p += 2;
    const auto h = read_jpeg_header(b.subspan(at));
    if (!h) continue;
    const std::uint64_t area = std::uint64_t{h->width} * h->height;
    if (!chosen || area > best) chosen = at, best = area;
  }
  return chosen;
}

template <typename F>
double median_seconds(unsigned long repeat, F f) {
  std::vector<double> v;
  for (unsigned long i = 0; i < repeat; ++i) {
    const double t = now_seconds();
    f();
    v.push_back(now_seconds() - t);
  }
  return median(v);
}

int packed_raw(const std::vector<std::string>& argv) {
  const Args args(argv);
  const auto repeat = args.count("repeat", 5);
  const auto reference_bytes = args.count("reference-bytes", 256 << 10);
  if (const auto bad = args.check({"repeat", "reference-bytes"});
      !bad.empty() || args.positional().size() != 1 || !repeat || !*repeat || !reference_bytes) {
    return usage_error(kUsage, bad);
  }
  const fs::path dir = args.positional()[0];
  fs::create_directories(dir);
  const Bytes jpeg = pattern_jpeg();
  const Bytes tiff_head = {'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0, 0, 0};
  const std::vector<std::pair<std::string, Bytes>> files = {
      {"plain", packed(tiff_head, {0x11}, jpeg)},
      {"starts", packed(tiff_head, {0xFF, 0xD8, 0xFF}, jpeg)},
      {"comments", packed(tiff_head, {0xFF, 0xFE, 0x00, 0x05, 0xFF, 0xD8, 0xFF}, jpeg)},
  };
  std::string out;
  json::Writer w(out);
  w.begin_array();
  double plain_analyse = 0, plain_search = 0;
  for (const auto& [name, bytes] : files) {
    const fs::path p = dir / (name + ".dng");
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                             static_cast<std::streamsize>(bytes.size()));
    bool found = false;
    const double analyse = median_seconds(*repeat, [&] { found = analyse_image(p).phash.has_value(); });
    const double search = median_seconds(*repeat, [&] { (void)find_embedded_jpeg(bytes); });
    if (name == "plain") plain_analyse = analyse, plain_search = search;
    w.begin_object();
    w.key("file"); w.string(name);
    w.key("decoded"); w.boolean(found);
    w.key("analyse_seconds"); w.f64(analyse);
    w.key("analyse_ratio_to_plain"); w.f64(analyse / plain_analyse);
    w.key("search_seconds"); w.f64(search);
    w.key("search_ratio_to_plain"); w.f64(search / plain_search);
    w.end_object();
  }
  for (const auto& [name, bytes] : files) {
    if (name == "plain") continue;
    Bytes head(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(*reference_bytes, bytes.size())));
    head.resize(head.size() + 16, 0x11);
    head.insert(head.end(), jpeg.begin(), jpeg.end());
    head.resize(head.size() + 4096, 0);
    std::optional<std::size_t> old_choice, new_choice;
    const double before = median_seconds(1, [&] { old_choice = search_to_the_end(head); });
    const double now = median_seconds(*repeat, [&] {
      const auto f = find_embedded_jpeg(head);
      new_choice = f ? std::optional<std::size_t>(f->data() - head.data()) : std::nullopt;
    });
    w.begin_object();
    w.key("file"); w.string(name + " head");
    w.key("bytes"); w.u64(head.size());
    w.key("to_the_end_seconds"); w.f64(before);
    w.key("walk_seconds"); w.f64(now);
    w.key("ratio"); w.f64(before / now);
    w.key("same_choice"); w.boolean(old_choice == new_choice);
    w.key("found"); w.boolean(new_choice.has_value());
    w.end_object();
  }
  w.end_array();
  std::printf("%s\n", out.c_str());
  return 0;
}

}  // namespace

TAVREK_BENCH_MODE("packed-raw", kUsage, packed_raw);

}  // namespace tavrek::bench

// The card pictures of a folder:
//
//   tavrek-bench cards FOLDER [--scale S] [--repeat K]
//     for every photo below FOLDER, its card for the box at scale factor S
//     (default 1) made as the shell makes it (read, EXIF, scaled decode,
//     triangle filter, turn, encode) and, as the reference in the same run,
//     made by decoding at full size and resizing after. Per photo the median of
//     K runs (default 3) of each; reported: the median over the photos of
//     each, their ratio, the card's median size in bytes, and how far the two
//     pictures differ (largest sample difference of any photo, and the mean
//     over the photos of the mean difference per sample).
#include <fcntl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "bench_mode.h"
#include "bench_util.h"
#include "json/json_writer.h"
#include "platform/unique_fd.h"
#include "previews/card_picture.h"
#include "walk/photo_walk.h"

namespace tavrek::bench {
namespace {

constexpr const char* kUsage = "cards FOLDER [--scale S] [--repeat K]";

struct Difference {
  int max = 0;
  double mean = 0;
};

Difference difference(const Picture& a, const Picture& b) {
  if (a.width != b.width || a.height != b.height || a.channels != b.channels) return {255, 255};
  Difference d;
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) {
    const int v = std::abs(int(a.pixels[i]) - int(b.pixels[i]));
    d.max = std::max(d.max, v);
    sum += static_cast<std::uint64_t>(v);
  }
  d.mean = a.pixels.empty() ? 0 : double(sum) / double(a.pixels.size());
  return d;
}

// The median time of `repeat` runs of making the card by `decode`, or none
// when the photo has no card.
std::optional<double> time_card(int fd, const std::filesystem::path& path, CardBox box, CardDecode decode,
                                unsigned long repeat, std::size_t& bytes) {
  std::vector<double> runs;
  for (unsigned long r = 0; r < repeat; ++r) {
    const double at = now_seconds();
    const auto jpeg = card_jpeg(fd, path, box, decode);
    runs.push_back(now_seconds() - at);
    if (!jpeg) return std::nullopt;
    bytes = jpeg->size();
  }
  return median(runs);
}

int cards_mode(const std::vector<std::string>& argv) {
  const Args args(argv);
  const auto repeat = args.count("repeat", 3);
  const auto scale = args.count("scale", 1);
  const std::string problem = args.check({"repeat", "scale"});
  if (!problem.empty()) return usage_error(kUsage, problem);
  if (args.positional().size() != 1 || !repeat || *repeat == 0 || !scale || *scale == 0) {
    return usage_error(kUsage, "");
  }
  const CardBox box = card_box(static_cast<int>(*scale));
  std::vector<std::string> files;
  PhotoWalk walk(args.positional()[0]);
  while (auto p = walk.next()) files.push_back(std::move(*p));
  std::sort(files.begin(), files.end());

  std::vector<double> fast_times, plain_times, card_bytes;
  int max_difference = 0;
  double mean_difference = 0;
  std::size_t carded = 0, kept = 0;
  for (const std::string& f : files) {
    const UniqueFd fd(::open(f.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) continue;
    std::size_t bytes = 0, plain_bytes = 0;
    const auto fast = time_card(fd.get(), f, box, CardDecode::scaled, *repeat, bytes);
    const auto plain = time_card(fd.get(), f, box, CardDecode::full, *repeat, plain_bytes);
    if (!fast || !plain) {
      ++kept;
      continue;
    }
    ++carded;
    fast_times.push_back(*fast);
    plain_times.push_back(*plain);
    card_bytes.push_back(static_cast<double>(bytes));
    const auto a = card_picture(fd.get(), f, box, CardDecode::scaled);
    const auto b = card_picture(fd.get(), f, box, CardDecode::full);
    if (a && b) {
      const Difference d = difference(*a, *b);
      max_difference = std::max(max_difference, d.max);
      mean_difference += d.mean;
    }
  }
  if (carded) mean_difference /= static_cast<double>(carded);
  const double fast_median = median(fast_times), plain_median = median(plain_times);

  std::string out;
  json::Writer w(out);
  w.begin_object();
  w.key("photos");
  w.u64(files.size());
  w.key("cards");
  w.u64(carded);
  w.key("served_as_they_are");
  w.u64(kept);
  w.key("box");
  w.string(card_variant(box));
  w.key("card_median_seconds");
  w.f64(fast_median);
  w.key("full_decode_median_seconds");
  w.f64(plain_median);
  w.key("full_over_card");
  w.f64(fast_median > 0 ? plain_median / fast_median : 0);
  w.key("card_median_bytes");
  w.f64(median(card_bytes));
  w.key("max_sample_difference");
  w.u64(static_cast<std::uint64_t>(max_difference));
  w.key("mean_sample_difference");
  w.f64(mean_difference);
  w.key("peak_rss_mb");
  w.f64(peak_rss_mb());
  w.end_object();
  std::printf("%s\n", out.c_str());
  return 0;
}

}  // namespace

TAVREK_BENCH_MODE("cards", kUsage, cards_mode);

}  // namespace tavrek::bench

// tavrek-bench regroup --synthetic N [--threshold T] [--runs R] [--reference 1]:
// groups N synthetic records (random difference hashes, a share of them planted
// as near copies of an earlier one, some exact copies) R times (default 5) and
// prints the medians: the grouping with its lock and photo copy (`seconds`) and
// the writing of the reply (`json_seconds`). --reference 1 adds the pair search
// alone with the dispatched kernel and with the scalar one, in the same run.
#include <cstdio>
#include <random>

#include "bench_mode.h"
#include "bench_util.h"
#include "grouping/photo_groups.h"
#include "grouping/similar_pairs.h"
#include "json/json_writer.h"

namespace tavrek::bench {
namespace {

std::vector<Record> synthetic_records(std::size_t n) {
  std::mt19937_64 rng(20261216);
  std::vector<Record> records(n);
  for (std::size_t i = 0; i < n; ++i) {
    Record& r = records[i];
    char name[32];
    std::snprintf(name, sizeof name, "IMG_%07zu.jpg", i);
    r.photo.path = "/home/user/Pictures/synthetic/" + std::string(name);
    r.photo.name = name;
    r.photo.preview = r.photo.path;
    r.photo.size = 1'000'000 + rng() % 7'000'000;
    r.photo.width = 4000;
    r.photo.height = 3000;
    r.photo.taken = 1'600'000'000 + static_cast<std::int64_t>(rng() % 100'000'000);
    r.photo.blur = static_cast<double>(rng() % 100000) / 97.0;
    r.phash = rng();
    if (i > 0 && i % 50 == 0) {
      // A look-alike of an earlier photo: up to 6 bits apart.
      std::uint64_t h = *records[rng() % i].phash;
      for (unsigned b = rng() % 7; b > 0; --b) h ^= std::uint64_t{1} << (rng() % 64);
      r.phash = h;
    }
    if (i > 0 && i % 100 == 1) {
      // An exact copy of the photo before it.
      Record& prev = records[i - 1];
      if (!prev.sha) prev.sha = std::to_string(i - 1);
      r.sha = prev.sha;
      r.phash = prev.phash;
      r.photo.size = prev.photo.size;
    }
  }
  return records;
}

int regroup_mode(const std::vector<std::string>& argv) {
  const Args args(argv);
  const auto n = args.count("synthetic", 0);
  const auto threshold = args.count("threshold", 6);
  const auto runs = args.count("runs", 5);
  const bool reference = args.option("reference") == std::optional<std::string>("1");
  if (const auto bad = args.check({"synthetic", "threshold", "runs", "reference"});
      !bad.empty() || !n || *n == 0 || !threshold || *threshold > UINT32_MAX || !runs || *runs == 0 ||
      !args.positional().empty()) {
    std::fprintf(stderr, "usage: tavrek-bench regroup --synthetic N [--threshold T] [--runs R] [--reference 1]%s%s\n",
                 bad.empty() ? "" : ": ", bad.c_str());
    return 2;
  }
  const auto t = static_cast<std::uint32_t>(*threshold);
  ScanState state;
  state.lock()->records = synthetic_records(*n);

  std::vector<double> group_s, json_s;
  std::size_t groups = 0;
  for (unsigned long k = 0; k < *runs; ++k) {
    const double t0 = now_seconds();
    const ScanResult result = group_photos(state, t);
    const double t1 = now_seconds();
    const std::string json = scan_result_to_json(result);
    const double t2 = now_seconds();
    group_s.push_back(t1 - t0);
    json_s.push_back(t2 - t1);
    groups = result.groups.size();
  }

  std::string out;
  json::Writer w(out);
  w.begin_object();
  w.key("n"); w.u64(*n);
  w.key("threshold"); w.u64(t);
  w.key("seconds"); w.f64(median(group_s));
  w.key("json_seconds"); w.f64(median(json_s));
  w.key("groups"); w.u64(groups);
  if (reference) {
    std::vector<std::uint64_t> hashes;
    for (const Record& r : state.lock()->records) hashes.push_back(*r.phash);
    auto time_kernel = [&](const char* kernel) {
      std::vector<double> s;
      for (unsigned long k = 0; k < *runs; ++k) {
        const double t0 = now_seconds();
        similar_pairs_compact(hashes, t, kernel);
        s.push_back(now_seconds() - t0);
      }
      return median(s);
    };
    const double best = time_kernel(nullptr);
    const double scalar = time_kernel("scalar");
    w.key("kernel"); w.string(similar_pairs_kernel());
    w.key("pair_search_seconds"); w.f64(best);
    w.key("scalar_pair_search_seconds"); w.f64(scalar);
    w.key("speedup_over_scalar"); w.f64(scalar / best);
  }
  w.end_object();
  std::printf("%s\n", out.c_str());
  return 0;
}

TAVREK_BENCH_MODE("regroup", "regroup --synthetic N [--threshold T] [--runs R] [--reference 1]", regroup_mode);

}  // namespace
}  // namespace tavrek::bench

// tavrek-bench scan FOLDER [--threshold N] [--json FILE] [--repeat K]: the real
// scan body on FOLDER with the application folders of $XDG_DATA_HOME, then K
// rescans of the unchanged folder (default 0). --json FILE writes the records of
// the last scan as a JSON array. Regrouping (threshold N, default 6) is not timed
// until grouping exists: regroup_seconds stays 0.
#include <atomic>
#include <cstdio>
#include <fstream>

#include "bench_mode.h"
#include "bench_util.h"
#include "image/image_libraries.h"
#include "json/json_writer.h"
#include "platform/file_attributes.h"
#include "scan/run_scan.h"

namespace tavrek::bench {
namespace {

// Events of a bench run are only counted: nobody is there to show them.
class CountingEmitter final : public Emitter {
 public:
  void emit(std::string_view, std::string) override { count_.fetch_add(1, std::memory_order_relaxed); }
  std::uint64_t count() const { return count_.load(std::memory_order_relaxed); }

 private:
  std::atomic<std::uint64_t> count_{0};
};

bool write_records(const std::string& file, const std::vector<Record>& records) {
  std::string out;
  json::Writer w(out);
  w.begin_array();
  for (const auto& r : records) serialize_record(r, w);
  w.end_array();
  std::ofstream f(file, std::ios::binary | std::ios::trunc);
  f << out << '\n';
  return static_cast<bool>(f.flush());
}

int scan_mode(const std::vector<std::string>& argv) {
  const Args args(argv);
  const auto repeat = args.count("repeat", 0);
  const auto threshold = args.count("threshold", 6);
  if (const auto bad = args.check({"threshold", "json", "repeat"});
      !bad.empty() || args.positional().size() != 1 || !repeat || !threshold) {
    std::fprintf(stderr, "usage: tavrek-bench scan FOLDER [--threshold N] [--json FILE] [--repeat K]%s%s\n",
                 bad.empty() ? "" : ": ", bad.c_str());
    return 2;
  }
  init_image_libraries();
  const std::string& folder = args.positional()[0];
  ScanState state;
  Cancel cancel;
  CountingEmitter emitter;
  AppHandle app{state, cancel, resolve_app_folders(), emitter, system_attribute_reader()};

  double t = now_seconds();
  const auto photos = run_scan(app, folder);
  const double scan_seconds = now_seconds() - t;
  if (!photos) {
    std::fprintf(stderr, "scan failed: %s\n", photos.error().c_str());
    return 1;
  }
  std::vector<double> rescans;
  for (unsigned long i = 0; i < *repeat; ++i) {
    t = now_seconds();
    const auto again = run_scan(app, folder);
    rescans.push_back(now_seconds() - t);
    if (!again) {
      std::fprintf(stderr, "rescan failed: %s\n", again.error().c_str());
      return 1;
    }
  }
  const double regroup_seconds = 0;
  if (const auto json_file = args.option("json")) {
    std::vector<Record> records;
    {
      auto s = state.lock();
      records = s->records;
    }
    if (!write_records(*json_file, records)) {
      std::fprintf(stderr, "cannot write %s\n", json_file->c_str());
      return 1;
    }
  }

  std::string out;
  json::Writer w(out);
  w.begin_object();
  w.key("photos"); w.u64(*photos);
  w.key("scan_seconds"); w.f64(scan_seconds);
  w.key("rescan_seconds");
  w.begin_array();
  for (double s : rescans) w.f64(s);
  w.end_array();
  w.key("regroup_seconds"); w.f64(regroup_seconds);
  w.key("peak_rss_mb"); w.f64(peak_rss_mb());
  w.end_object();
  std::printf("%s\n", out.c_str());
  return 0;
}

}  // namespace

TAVREK_BENCH_MODE("scan", "scan FOLDER [--threshold N] [--json FILE] [--repeat K]", scan_mode);

}  // namespace tavrek::bench

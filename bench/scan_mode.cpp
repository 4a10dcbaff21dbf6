// tavrek-bench scan FOLDER [--threshold N] [--json FILE] [--repeat K]: the real
// scan body on FOLDER with the application folders of $XDG_DATA_HOME, then K
// rescans of the unchanged folder (default 0), then `regroup` with threshold N
// (default 6), timed as the command runs it: grouping under the lock and the
// writing of its reply. --json FILE writes that reply.
#include <atomic>
#include <cstdio>
#include <fstream>

#include "bench_mode.h"
#include "bench_util.h"
#include "grouping/photo_groups.h"
#include "image/image_libraries.h"
#include "json/json_writer.h"
#include "platform/file_attributes.h"
#include "scan/run_scan.h"

namespace tavrek::bench {
namespace {

constexpr const char* kUsage = "scan FOLDER [--threshold N] [--json FILE] [--repeat K]";

// Events of a bench run are only counted: nobody is there to show them.
class CountingEmitter final : public Emitter {
 public:
  void emit(std::string_view, std::string) override { count_.fetch_add(1, std::memory_order_relaxed); }
  std::uint64_t count() const { return count_.load(std::memory_order_relaxed); }

 private:
  std::atomic<std::uint64_t> count_{0};
};

bool write_text(const std::string& file, const std::string& text) {
  std::ofstream f(file, std::ios::binary | std::ios::trunc);
  f << text << '\n';
  return static_cast<bool>(f.flush());
}

int scan_mode(const std::vector<std::string>& argv) {
  const Args args(argv);
  const auto repeat = args.count("repeat", 0);
  const auto threshold = args.count("threshold", 6);
  if (const auto bad = args.check({"threshold", "json", "repeat"});
      !bad.empty() || args.positional().size() != 1 || !repeat || !threshold || *threshold > UINT32_MAX) {
    return usage_error(kUsage, bad);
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
  t = now_seconds();
  const std::string reply = scan_result_to_json(group_photos(state, static_cast<std::uint32_t>(*threshold)));
  const double regroup_seconds = now_seconds() - t;
  if (const auto json_file = args.option("json")) {
    if (!write_text(*json_file, reply)) {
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

TAVREK_BENCH_MODE("scan", kUsage, scan_mode);

}  // namespace tavrek::bench

/*
 * Reports and downloads the cloud-only placeholders that the scan state lists. Both read that list
 * under the state's lock. The download copies it, releases the lock, asks the fetch program for
 * the files in batches, then polls each path's attributes once a second and emits progress. It
 * stops when all are local, when Cancel is set, or when the count stops rising.
 */
#include "cloud/offline_files.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace tavrek {
namespace {

bool still_cloud_only(const AttributeReader& attributes, const std::string& path) {
  const auto bits = attributes.attributes(path);
  // A path whose attributes cannot be read counts as local.
  return bits && (*bits & kCloudPlaceholderMask) != 0;
}

}  // namespace

OfflineSummary offline_summary(ScanState& state) {
  auto guard = state.lock();
  OfflineSummary s;
  s.count = guard->offline.size();
  for (const auto& p : guard->offline) {
    struct stat st;
    if (::stat(p.c_str(), &st) == 0) s.bytes += static_cast<std::uint64_t>(st.st_size);
  }
  return s;
}

bool run_program_and_wait(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid;
  if (::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
  int status;
  // Retried only when a signal interrupts the wait. The exit status is never looked at, so any
  // program that started counts as success.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return true;
}

DownloadHooks system_download_hooks() {
  return {[](const std::vector<std::string>& argv) { run_program_and_wait(argv); },
          [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }};
}

std::expected<std::uint64_t, std::string> run_download_offline(AppHandle& app, ScanState& state,
                                                               const DownloadHooks& hooks) {
  std::vector<std::string> paths;
  {
    auto guard = state.lock();
    paths = guard->offline;
  }
  const std::uint64_t total = paths.size();
  if (total == 0) return 0;
  // Cleared only once there is work, after the list is copied; a stop sent later ends either loop
  // below.
  app.cancel.store(false);

  // For example, 100 paths give three runs, of 40, 40 and 20 paths.
  for (std::size_t start = 0; start < paths.size(); start += kFetchChunk) {
    if (app.cancel.load()) return std::unexpected(std::string("cancelled"));
    std::vector<std::string> argv = {kFetchProgram, kFetchVerb};
    const std::size_t end = std::min(paths.size(), start + kFetchChunk);
    argv.insert(argv.end(), paths.begin() + static_cast<std::ptrdiff_t>(start),
                paths.begin() + static_cast<std::ptrdiff_t>(end));
    hooks.run_program(argv);
  }

  std::uint64_t best = 0, stalls = 0;
  while (true) {
    if (app.cancel.load()) return std::unexpected(std::string("cancelled"));
    std::uint64_t done = 0;
    for (const auto& p : paths) done += still_cloud_only(app.attributes, p) ? 0 : 1;
    app.emitter.emit("download-progress", scan_progress_to_json({done, total, 3}));
    if (done >= total) return done;
    if (done > best) {
      best = done;
      stalls = 0;
    } else if (++stalls >= kStallLimit) {
      return std::unexpected("stalled:" + std::to_string(done));
    }
    hooks.sleep(std::chrono::seconds(1));
  }
}

}  // namespace tavrek

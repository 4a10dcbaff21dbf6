// The cloud-only placeholders that the last walk set apart: their summary, and
// the download that asks the fetch program for them and waits until they are
// local, giving up after 121 polls without a new high.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "records/records.h"
#include "state/app_handle.h"

namespace tavrek {

inline constexpr std::size_t kFetchChunk = 40;
inline constexpr std::uint64_t kStallLimit = 121;
inline constexpr const char* kFetchProgram = "brctl";
inline constexpr const char* kFetchVerb = "download";

// Holds the state's lock while it reads each placeholder's length.
OfflineSummary offline_summary(ScanState& state);

// What the download does to the outside world, so tests can stand in for it.
struct DownloadHooks {
  // Runs a program (argv[0] is its bare name) and waits for it; failures ignored.
  std::function<void(const std::vector<std::string>& argv)> run_program;
  std::function<void(std::chrono::milliseconds)> sleep;
};

// posix_spawnp through PATH and the real one-second sleep.
DownloadHooks system_download_hooks();

// Runs `argv[0]` found through PATH with `argv` as its arguments, waiting for it
// to end. False when it could not be started.
bool run_program_and_wait(const std::vector<std::string>& argv);

// The files local at the end, or "cancelled", or "stalled:<count>".
std::expected<std::uint64_t, std::string> run_download_offline(AppHandle& app, ScanState& state,
                                                               const DownloadHooks& hooks = system_download_hooks());

}  // namespace tavrek

// The body of a scan: a folder in, the records of its photos out.
//
// `run_scan` refuses a path that is no folder ("not a directory") or that is, or
// lies inside, a photo-library or application bundle ("library"), or the
// program's own data folder (`kOwnFolderError`); then it loads
// the folder's scan cache, walks the folder (each file once: a second path of
// a file already found is left out), sets cloud-only placeholders apart
// (event "scan-skipped", published in `ScanState::offline`), hashes the content of
// local photos that share their length with another (phase 1), analyses every
// local photo or reuses its cached record (phase 2), both phases on the oneTBB
// pool with "scan-progress" events, saves the new cache and publishes the
// records. `Cancel`, and whether a newer scan has started, are checked after the
// placeholders are published, after phase 1 and after phase 2 ("cancelled"),
// and by each per-file job before it starts.
// Runs on the caller's thread from start to end.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "cache/scan_cache.h"
#include "state/app_handle.h"

namespace tavrek {

inline constexpr const char* kScanProgressEvent = "scan-progress";
inline constexpr const char* kScanSkippedEvent = "scan-skipped";

inline constexpr const char* kOwnFolderError = "inside the application data folder";

// The number of local photo files (= records published), or one of the error
// texts "not a directory", "library", `kOwnFolderError`, "cancelled". The walk
// never enters the application data folder. `scan` is the number
// `ScanState::start_scan` gave this run: once a newer scan has started, this
// one publishes nothing and ends with "cancelled" at its next check, as if
// `Cancel` were set.
std::expected<std::uint64_t, std::string> run_scan(AppHandle& app, const std::string& folder, std::uint64_t scan);

// As the latest scan started.
inline std::expected<std::uint64_t, std::string> run_scan(AppHandle& app, const std::string& folder) {
  return run_scan(app, folder, app.state.start_scan());
}

// Path bytes -> content hash text: the result of phase 1. Keyed by the name as
// stored, not its text: two names may read the same once repaired.
using ContentHashes = std::unordered_map<std::string, std::string>;

struct HashShared {
  AppHandle& app;
  std::atomic<std::uint64_t>& done;
  std::uint64_t total;
  std::uint64_t scan;
};

// Phase 1 for one candidate: (path bytes, digest), or none when the job was
// skipped by `Cancel` (not counted) or the file could not be read (counted).
std::optional<std::pair<std::string, std::string>> hash_one_file(HashShared& shared, const std::string& file);

struct AnalyseShared {
  AppHandle& app;
  const CacheMap& cache;
  std::atomic<std::uint64_t>& done;
  std::uint64_t total;
  const ContentHashes& hashes;
  const std::optional<std::filesystem::path>& previews;
};

// Phase 2 for one local file: its cached record when the file is unchanged
// (counted), else none.
std::optional<Record> reuse_cached(AnalyseShared& shared, const std::string& file);

// Phase 2 for one local file that has to be analysed afresh (counted).
Record analyse_fresh(AnalyseShared& shared, const std::string& file);

}  // namespace tavrek

// The scan cache: one file per scanned folder text, holding each photo's record
// with the length and modification time its file had when the cache was saved,
// so that a rescan can skip the decoding of unchanged photos.
//
// File: <local data>/scans/<text_sha256(folder text)>.json, compact JSON
// {"version":1,"files":{<path text>:{"mtime":M,"size":S,"record":R},...}}.
// Saving writes a temporary file in the same folder, flushes it to disk and
// renames it over the old one, so a crash leaves the old cache or the new one,
// never a torn file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "json/json_reader.h"
#include "json/json_writer.h"
#include "platform/app_folders.h"
#include "platform/staged_file.h"
#include "records/records.h"

namespace tavrek {

inline constexpr std::uint32_t kScanCacheVersion = 1;

struct CachedFile {
  std::int64_t mtime = 0;  // whole seconds since the epoch when the cache was saved
  std::uint64_t size = 0;  // length in bytes when the cache was saved
  Record record;

  bool operator==(const CachedFile&) const = default;
};

// Keyed by the photo's path text.
using CacheMap = std::unordered_map<std::string, CachedFile>;

struct ScanCache {
  std::uint32_t version = kScanCacheVersion;
  CacheMap files;
};

// The cache file of a folder text; creates the scans folder. None when the local
// data folder is unknown or the scans folder cannot be made.
std::optional<std::filesystem::path> scan_cache_path(const AppFolders& folders, std::string_view folder_text);

// The entries of the cache file; empty when it cannot be read, does not parse
// or has another version.
CacheMap load_scan_cache(const std::filesystem::path& cache_path);

// Builds and writes the new cache from the scan's records beside the old file,
// to be put in its place by `commit`; none when it cannot be written.
std::optional<StagedFile> stage_scan_cache(const std::filesystem::path& cache_path, const std::vector<Record>& records);

// Stages and commits at once; every failure is ignored (the old file, or none,
// then stays). True when the file was replaced.
bool save_scan_cache(const std::filesystem::path& cache_path, const std::vector<Record>& records);

// One entry per record whose file's metadata can be read now and whose
// modification time is not before 1970, with that time and length; a later
// record under the same path replaces an earlier one.
CacheMap build_scan_cache(const std::vector<Record>& records);

std::string scan_cache_to_json(const ScanCache& cache);
void serialize_cached_file(const CachedFile& entry, json::Writer& w);

// Object or array form, by the record reader's rules; in `files` a key given
// twice takes the later entry.
json::Result<ScanCache> visit_scan_cache(json::Reader& r);
json::Result<CachedFile> visit_cached_file(json::Reader& r);
// A whole cache text: one ScanCache with only whitespace around it.
json::Result<ScanCache> scan_cache_from_json(std::string_view text);

}  // namespace tavrek

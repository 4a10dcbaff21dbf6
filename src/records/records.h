// The records that cross module borders and reach the page: one analysed photo,
// a photo with its two hashes, a progress payload and the cloud-only summary.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "json/json_reader.h"
#include "json/json_writer.h"

namespace tavrek {

struct Photo {
  std::string path;  // path text: invalid UTF-8 replaced by U+FFFD; the photo's identity
  std::string name;
  std::uint64_t size = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::int64_t taken = 0;
  std::optional<double> blur;
  std::string preview;
  std::optional<std::string> kind;

  bool operator==(const Photo&) const = default;
};

struct Record {
  Photo photo;
  std::optional<std::string> sha;
  std::optional<std::uint64_t> phash;

  bool operator==(const Record&) const = default;
};

struct ScanProgress {
  std::uint64_t done = 0;
  std::uint64_t total = 0;
  std::uint8_t phase = 1;  // 1 hashing, 2 analysing, 3 downloading
};

struct OfflineSummary {
  std::uint64_t count = 0;
  std::uint64_t bytes = 0;
};

void serialize_photo(const Photo& p, json::Writer& w);
// `blur` is a number only when present and finite; null otherwise.
void serialize_photo_blur(const std::optional<double>& blur, json::Writer& w);
void serialize_record(const Record& r, json::Writer& w);
void serialize_scan_progress(const ScanProgress& p, json::Writer& w);
std::string scan_progress_to_json(const ScanProgress& p);
std::string offline_summary_to_json(const OfflineSummary& s);

// Read a record in object form (any member order, unknown keys skipped,
// duplicates and missing required fields rejected) or array form (every
// field in order). Any error fails the whole read.
json::Result<Photo> visit_photo(json::Reader& r);
json::Result<Record> visit_record(json::Reader& r);

}  // namespace tavrek

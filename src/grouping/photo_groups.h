// Grouping of the scanned photos: exact copies (equal content hash) and look-alikes
// (difference hashes within a threshold), a suggested keeper per group, and the
// groups ordered by the bytes that trashing the other members frees.
#pragma once

#include <compare>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "records/records.h"
#include "state/scan_state.h"

namespace tavrek {

struct PhotoGroup {
  std::vector<std::uint32_t> indices;  // ascending positions in `photos`; two or more
  std::uint32_t suggested = 0;         // position within `indices` of the photo to keep
  std::string kind;                    // "exact" or "similar"
  std::uint32_t similarity = 0;        // percent; 100 for exact groups

  bool operator==(const PhotoGroup&) const = default;
};

struct ScanResult {
  std::vector<Photo> photos;
  std::vector<PhotoGroup> groups;
  std::uint64_t reclaimable_bytes = 0;
  std::uint64_t total_files = 0;
};

// The `regroup` body: holds the state's lock for the whole grouping.
ScanResult group_photos(ScanState& state, std::uint32_t threshold);

// The grouping itself, over records the caller keeps stable.
ScanResult group_records(std::span<const Record> records, std::uint32_t threshold);

// The keeper order: RAW over non-RAW, then pixel count, sharpness (missing as
// 0.0, IEEE total order), capture time. Greater is the better keeper.
std::strong_ordering pick_suggested(const Photo& a, const Photo& b);

// Bytes freed by trashing every member but the suggested one (wrapping).
std::uint64_t reclaimable_bytes_of(const PhotoGroup& g, std::span<const Photo> photos);

// Largest distance to similarity percent: floor((64 - g) * 100 / 64).
std::uint32_t similarity_percent(std::uint32_t max_distance);

std::string scan_result_to_json(const ScanResult& result);

}  // namespace tavrek

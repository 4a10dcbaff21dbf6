#include "grouping/photo_groups.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "grouping/similar_pairs.h"
#include "grouping/union_find.h"

namespace tavrek {
namespace {

// IEEE 754 total order as a signed integer key: negative values have every bit
// but the sign flipped, so -0.0 sorts just below +0.0 and NaNs sit at the ends.
std::int64_t total_order_key(double v) {
  const auto bits = std::bit_cast<std::int64_t>(v);
  return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
}

unsigned distance(std::uint64_t a, std::uint64_t b) { return static_cast<unsigned>(std::popcount(a ^ b)); }

std::optional<PhotoGroup> make_group(std::span<const Record> records, std::vector<std::uint32_t> members) {
  if (members.size() < 2) return std::nullopt;
  PhotoGroup g;
  const auto& first_sha = records[members[0]].sha;
  const bool exact = first_sha && std::all_of(members.begin(), members.end(), [&](std::uint32_t m) {
                       return records[m].sha && *records[m].sha == *first_sha;
                     });
  if (exact) {
    g.kind = "exact";
    g.similarity = 100;
  } else {
    // Over every member pair with a hash, not only the linked ones: a chain can
    // hold members further apart than the threshold.
    std::vector<std::uint64_t> hashes;
    for (std::uint32_t m : members) {
      if (records[m].phash) hashes.push_back(*records[m].phash);
    }
    unsigned widest = 0;
    for (std::size_t a = 0; a < hashes.size(); ++a) {
      for (std::size_t b = a + 1; b < hashes.size(); ++b) widest = std::max(widest, distance(hashes[a], hashes[b]));
    }
    g.kind = "similar";
    g.similarity = similarity_percent(widest);
  }
  std::size_t best = 0;
  for (std::size_t k = 1; k < members.size(); ++k) {
    // Ties go to the later member.
    if (pick_suggested(records[members[best]].photo, records[members[k]].photo) != std::strong_ordering::greater) {
      best = k;
    }
  }
  g.suggested = static_cast<std::uint32_t>(best);
  g.indices = std::move(members);
  return g;
}

void write_group(const PhotoGroup& g, json::Writer& w) {
  w.begin_object();
  w.key("indices");
  w.begin_array();
  for (std::uint32_t i : g.indices) w.u64(i);
  w.end_array();
  w.key("suggested"); w.u64(g.suggested);
  w.key("kind"); w.string(g.kind);
  w.key("similarity"); w.u64(g.similarity);
  w.end_object();
}

}  // namespace

std::uint32_t similarity_percent(std::uint32_t max_distance) {
  return ((64u - max_distance) * 100u) >> 6;
}

std::strong_ordering pick_suggested(const Photo& a, const Photo& b) {
  if (a.kind.has_value() != b.kind.has_value()) {
    return a.kind.has_value() ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  const std::uint64_t pa = std::uint64_t{a.width} * a.height;
  const std::uint64_t pb = std::uint64_t{b.width} * b.height;
  if (auto c = pa <=> pb; c != 0) return c;
  if (auto c = total_order_key(a.blur.value_or(0.0)) <=> total_order_key(b.blur.value_or(0.0)); c != 0) return c;
  return a.taken <=> b.taken;
}

std::uint64_t reclaimable_bytes_of(const PhotoGroup& g, std::span<const Photo> photos) {
  std::uint64_t sum = 0;
  for (std::uint32_t i : g.indices) sum += photos[i].size;
  return sum - photos[g.indices[g.suggested]].size;
}

ScanResult group_records(std::span<const Record> records, std::uint32_t threshold) {
  const std::size_t n = records.size();
  Parent parent = make_parent(n);

  // Exact links: every record to the first one with the same content hash.
  std::unordered_map<std::string_view, std::uint32_t> first_index;
  for (std::uint32_t i = 0; i < n; ++i) {
    if (!records[i].sha) continue;
    auto [it, inserted] = first_index.try_emplace(*records[i].sha, i);
    if (!inserted) union_roots(parent, it->second, i);
  }

  std::vector<std::optional<std::uint64_t>> phashes(n);
  for (std::size_t i = 0; i < n; ++i) phashes[i] = records[i].phash;
  for (const auto& [i, j] : similar_pairs(phashes, threshold)) union_roots(parent, i, j);

  // Clusters: ascending members under each root. Only roots with two or more
  // members become groups, so singletons get no list at all.
  std::vector<std::uint32_t> root(n), count(n, 0);
  for (std::uint32_t j = 0; j < n; ++j) {
    root[j] = find_root(parent, j);
    ++count[root[j]];
  }
  std::vector<std::uint32_t> slot(n, UINT32_MAX);
  std::vector<std::vector<std::uint32_t>> clusters;
  for (std::uint32_t j = 0; j < n; ++j) {
    const std::uint32_t r = root[j];
    if (count[r] < 2) continue;
    if (slot[r] == UINT32_MAX) {
      slot[r] = static_cast<std::uint32_t>(clusters.size());
      clusters.emplace_back().reserve(count[r]);
    }
    clusters[slot[r]].push_back(j);
  }

  ScanResult result;
  result.photos.reserve(n);
  for (const Record& r : records) result.photos.push_back(r.photo);
  result.total_files = n;

  for (auto& members : clusters) {
    if (auto g = make_group(records, std::move(members))) result.groups.push_back(std::move(*g));
  }
  std::vector<std::uint64_t> reclaim;
  reclaim.reserve(result.groups.size());
  for (const auto& g : result.groups) reclaim.push_back(reclaimable_bytes_of(g, result.photos));
  std::vector<std::size_t> order(result.groups.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  // Largest first; equal amounts keep the order the clusters came in.
  const auto by_reclaimable_bytes = [&](std::size_t a, std::size_t b) { return reclaim[b] < reclaim[a]; };
  std::stable_sort(order.begin(), order.end(), by_reclaimable_bytes);
  std::vector<PhotoGroup> sorted;
  sorted.reserve(order.size());
  for (std::size_t k : order) {
    sorted.push_back(std::move(result.groups[k]));
    result.reclaimable_bytes += reclaim[k];
  }
  result.groups = std::move(sorted);
  return result;
}

ScanResult group_photos(ScanState& state, std::uint32_t threshold) {
  auto guard = state.lock();
  return group_records(guard->records, threshold);
}

std::string scan_result_to_json(const ScanResult& result) {
  // One allocation of about the final size instead of a chain of regrowths:
  // every regrowth copies the text and touches fresh pages.
  std::size_t estimate = 128 + 40 * result.groups.size();
  for (const Photo& p : result.photos) estimate += 160 + p.path.size() + p.name.size() + p.preview.size();
  std::string out;
  out.reserve(estimate);
  json::Writer w(out);
  w.begin_object();
  w.key("photos");
  w.begin_array();
  for (const Photo& p : result.photos) serialize_photo(p, w);
  w.end_array();
  w.key("groups");
  w.begin_array();
  for (const PhotoGroup& g : result.groups) write_group(g, w);
  w.end_array();
  w.key("reclaimable_bytes"); w.u64(result.reclaimable_bytes);
  w.key("total_files"); w.u64(result.total_files);
  w.end_object();
  return out;
}

}  // namespace tavrek

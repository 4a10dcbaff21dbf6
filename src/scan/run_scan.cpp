#include "scan/run_scan.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <vector>

#include "image/image_analysis.h"
#include "info/path_text.h"
#include "info/photo_info.h"
#include "platform/file_meta.h"
#include "previews/previews.h"
#include "scan/analyse_queue.h"
#include "scan/decode_estimate.h"
#include "sha256/sha256.h"
#include "walk/cloud_split.h"
#include "walk/distinct_files.h"
#include "walk/own_folders.h"
#include "walk/photo_files.h"
#include "walk/photo_walk.h"

namespace tavrek {
namespace {

constexpr std::uint64_t kHashEventEvery = 25;
constexpr std::uint64_t kAnalyseEventEvery = 5;
// What the decodes in flight may hold at once, in the two lanes of the queue: a
// 24-megapixel HEIC is reckoned at about 170 MB while it is analysed, a JPEG of
// the same size, shrunk while decoded, at a tenth of that.
constexpr std::uint64_t kSmallDecodeBudget = std::uint64_t{128} << 20;
constexpr std::uint64_t kLargeDecodeBudget = std::uint64_t{288} << 20;

void emit_progress(AppHandle& app, std::uint64_t done, std::uint64_t total, std::uint8_t phase) {
  app.emitter.emit(kScanProgressEvent, scan_progress_to_json({done, total, phase}));
}

// Counts one finished file of a phase and sends the event that falls on it.
void count_file(AppHandle& app, std::atomic<std::uint64_t>& done, std::uint64_t total, std::uint64_t every,
                std::uint8_t phase) {
  const std::uint64_t n = done.fetch_add(1, std::memory_order_relaxed) + 1;
  if (n % every == 0 || n == total) emit_progress(app, n, total, phase);
}

// A stop asked for, or a newer scan started: either way this one ends.
bool stopped(AppHandle& app, std::uint64_t scan) { return app.cancel.load() || !app.state.is_latest_scan(scan); }

std::optional<std::string> hash_of(const ContentHashes& hashes, const std::string& key) {
  if (auto it = hashes.find(key); it != hashes.end()) return it->second;
  return std::nullopt;
}

// The cached entry may stand for the file when the file is still the one it
// describes: same whole-second time, same length, and a preview still there.
// A TIFF that decoded but is shown as itself was cached before TIFF photos had
// previews, and is analysed again for one; a TIFF that failed to decode has no
// picture to preview, and decoding it again would fail again on every scan.
bool reusable(const CachedFile& entry, const std::string& file, const std::string& key, bool previews) {
  const auto meta = file_meta(file.c_str());
  if (!meta || meta->mtime_before_epoch()) return false;
  if (meta->mtime_seconds != entry.mtime || meta->size != entry.size) return false;
  const std::string& preview = entry.record.photo.preview;
  if (preview == key) {
    if (!previews || !entry.record.phash) return true;
    const std::string ext = lower_extension(file).value_or("");
    return ext != "tif" && ext != "tiff";
  }
  return file_meta(preview.c_str()).has_value();
}

// Phase 1's candidates: every local file whose length another local file
// shares, in local-file order within each length.
std::vector<std::size_t> hash_candidates(const std::vector<std::uint64_t>& lengths) {
  std::unordered_map<std::uint64_t, std::vector<std::size_t>> buckets;
  buckets.reserve(lengths.size());
  for (std::size_t i = 0; i < lengths.size(); ++i) buckets[lengths[i]].push_back(i);
  std::vector<std::size_t> out;
  for (const auto& [size, files] : buckets) {
    if (files.size() > 1) out.insert(out.end(), files.begin(), files.end());
  }
  return out;
}

// The records but those at `drop` (ascending positions). The cache saves and
// stats each record under its path text, so a record whose text names another
// file, or none, must not reach it.
std::vector<Record> without(const std::vector<Record>& records, const std::vector<std::size_t>& drop) {
  std::vector<Record> out;
  out.reserve(records.size() - drop.size());
  std::size_t d = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (d < drop.size() && drop[d] == i) {
      ++d;
      continue;
    }
    out.push_back(records[i]);
  }
  return out;
}

}  // namespace

std::optional<std::pair<std::string, std::string>> hash_one_file(HashShared& shared, const std::string& file) {
  if (stopped(shared.app, shared.scan)) return std::nullopt;
  std::optional<std::pair<std::string, std::string>> result;
  if (auto digest = content_sha256(file)) result.emplace(file, std::move(*digest));
  count_file(shared.app, shared.done, shared.total, kHashEventEvery, 1);
  return result;
}

std::optional<Record> reuse_cached(AnalyseShared& shared, const std::string& file) {
  // The cache is keyed by path text, which stands for one file only when the
  // name is valid UTF-8: a repaired name may be another file's text.
  if (!is_valid_utf8(file)) return std::nullopt;
  const std::string& key = file;
  const auto it = shared.cache.find(key);
  if (it == shared.cache.end() || !reusable(it->second, file, key, shared.previews.has_value())) {
    return std::nullopt;
  }
  count_file(shared.app, shared.done, shared.total, kAnalyseEventEvery, 2);
  // The cached sha is never used: only this run's phase 1 says which files share a length.
  return Record{it->second.record.photo, hash_of(shared.hashes, file), it->second.record.phash};
}

Record analyse_fresh(AnalyseShared& shared, const std::string& file) {
  const std::filesystem::path path(file);
  AnalysisOptions options;
  options.cancel = &shared.app.cancel;
  const ImageAnalysis analysis = analyse_image(path, options);
  std::string preview = repair_utf8(file);
  if (analysis.preview_jpeg && shared.previews) {
    preview = write_grid_preview(*shared.previews, path, *analysis.preview_jpeg);
  }
  Photo photo = read_photo_info(path, analysis, std::move(preview));
  std::optional<std::string> sha = hash_of(shared.hashes, file);
  count_file(shared.app, shared.done, shared.total, kAnalyseEventEvery, 2);
  return Record{std::move(photo), std::move(sha), analysis.phash};
}

std::expected<std::uint64_t, std::string> run_scan(AppHandle& app, const std::string& folder, std::uint64_t scan) {
  const auto folder_meta = file_meta(folder.c_str());
  if (!folder_meta || !folder_meta->is_directory) return std::unexpected("not a directory");
  if (lies_in_library_bundle(folder)) return std::unexpected("library");
  if (lies_in_own_folder(folder, own_folder_ids(app.folders))) return std::unexpected(kOwnFolderError);

  const std::optional<std::filesystem::path> previews = previews_dir(app.folders);
  if (previews) remove_stale_previews(*previews);
  const std::optional<std::filesystem::path> cache_path = scan_cache_path(app.folders, folder);
  const CacheMap cache = cache_path ? load_scan_cache(*cache_path) : CacheMap{};

  std::vector<std::string> walked;
  // Taken after the cache and previews folders exist, which may be this scan's doing.
  PhotoWalk walk(folder, own_folder_ids(app.folders));
  while (auto f = walk.next()) walked.push_back(std::move(*f));
  CloudSplit split = split_cloud_placeholders(walked, app.attributes);
  walked = {};
  // Each file once, under its first path. Whether a file is a placeholder is
  // its own attribute, not its path's, so all paths of one file fall in one
  // list and the order within it is walk order. The placeholders are made
  // distinct now, before they are counted; the local files below.
  DistinctFiles distinct;
  distinct.keep_first_paths(split.placeholders);

  app.emitter.emit(kScanSkippedEvent, std::to_string(split.placeholders.size()));
  {
    auto state = app.state.lock();
    if (!app.state.is_latest_scan(scan)) return std::unexpected("cancelled");
    state->offline = std::move(split.placeholders);
  }
  if (stopped(app, scan)) return std::unexpected("cancelled");

  // Phase 1: content hashes of the files that share their length. The one
  // read of each local file's metadata gives its length and tells a second
  // path of a file already listed, which is left out.
  const std::vector<std::uint64_t> lengths = distinct.keep_first_paths(split.local);
  const std::vector<std::string>& local = split.local;
  const std::vector<std::size_t> candidates = hash_candidates(lengths);
  std::atomic<std::uint64_t> hashed{0};
  HashShared hash_shared{app, hashed, candidates.size(), scan};
  emit_progress(app, 0, candidates.size(), 1);
  std::vector<std::optional<std::pair<std::string, std::string>>> digests(candidates.size());
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, candidates.size()), [&](const auto& range) {
    for (std::size_t i = range.begin(); i != range.end(); ++i) {
      digests[i] = hash_one_file(hash_shared, local[candidates[i]]);
    }
  });
  ContentHashes hashes;
  hashes.reserve(candidates.size());
  for (auto& d : digests) {
    if (d) hashes.insert_or_assign(std::move(d->first), std::move(d->second));
  }
  digests = {};

  emit_progress(app, 0, local.size(), 2);
  if (stopped(app, scan)) return std::unexpected("cancelled");

  // Phase 2: a record per local file, in local-file order.
  std::atomic<std::uint64_t> analysed{0};
  AnalyseShared analyse_shared{app, cache, analysed, local.size(), hashes, previews};
  std::vector<std::optional<Record>> slots(local.size());
  // First every file's cached record, or what decoding it will take; then the
  // files to decode, the costliest first, from one queue that keeps their
  // memory within the budget. A single large HEIC costs seconds, and one
  // started last would leave the other workers idle at the end.
  std::vector<std::optional<DecodeEstimate>> estimates(local.size());
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, local.size()), [&](const auto& range) {
    for (std::size_t i = range.begin(); i != range.end(); ++i) {
      if (stopped(app, scan)) return;
      if (auto cached = reuse_cached(analyse_shared, local[i])) {
        slots[i] = std::move(cached);
      } else {
        estimates[i] = estimate_decode(local[i], lengths[i]);
      }
    }
  });
  std::vector<AnalyseQueue::Item> order;
  for (std::size_t i = 0; i < local.size(); ++i) {
    // A need beyond the large lane's budget holds the whole lane, whatever it is.
    if (estimates[i]) order.push_back({i, std::min(estimates[i]->need, kLargeDecodeBudget)});
  }
  std::stable_sort(order.begin(), order.end(), [&](const auto& a, const auto& b) {
    return estimates[a.index]->cost > estimates[b.index]->cost;
  });
  AnalyseQueue queue(order, kSmallDecodeBudget, kLargeDecodeBudget);
  tbb::parallel_for(
      0, tbb::this_task_arena::max_concurrency(),
      [&](int) {
        while (const auto item = queue.next()) {
          if (!stopped(app, scan)) slots[item->index] = analyse_fresh(analyse_shared, local[item->index]);
          queue.done(*item);
        }
      },
      tbb::simple_partitioner());
  if (stopped(app, scan)) return std::unexpected("cancelled");

  std::vector<Record> records;
  records.reserve(slots.size());
  std::vector<std::size_t> inexact;  // records whose path text is not their file's name
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (!slots[i]) continue;
    if (!is_valid_utf8(local[i])) inexact.push_back(records.size());
    records.push_back(std::move(*slots[i]));
  }
  slots = {};
  // Written in full now, put in place under the lock: a newer scan of the same
  // folder that has published keeps its cache. Dropped unused, it is removed
  // once the lock is let go.
  std::optional<StagedFile> staged_cache;
  if (cache_path) {
    if (inexact.empty()) {
      staged_cache = stage_scan_cache(*cache_path, records);
    } else {
      staged_cache = stage_scan_cache(*cache_path, without(records, inexact));
    }
  }

  const std::uint64_t count = records.size();
  std::vector<Record> old_records;
  {
    auto state = app.state.lock();
    if (!app.state.is_latest_scan(scan)) return std::unexpected("cancelled");
    if (staged_cache) staged_cache->commit();
    old_records = std::exchange(state->records, std::move(records));
    state->trashed.clear();
  }
  // The previous records are freed here, outside the lock.
  return count;
}

}  // namespace tavrek

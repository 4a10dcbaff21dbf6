#include "trash/trash_photos.h"

#include <sys/stat.h>

#include <cerrno>
#include <unordered_set>

#include "info/exact_path.h"
#include "json/json_writer.h"
#include "trash/file_ops.h"
#include "trash/manifest.h"
#include "trash/trash_lock.h"

namespace tavrek {
namespace {

namespace fs = std::filesystem;

bool exists_no_follow(const fs::path& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0;
}

// A fresh batch folder named by the clock. A name already taken (two moves in
// one millisecond, a clock set back) moves on to the next number, so no file
// or manifest of an existing batch is ever touched.
std::expected<std::string, std::string> create_batch_folder(const fs::path& trash, std::int64_t millis) {
  for (int attempt = 0; attempt < 1000; ++attempt, ++millis) {
    std::string id = std::to_string(millis);
    if (::mkdir((trash / id).c_str(), 0777) == 0) return id;
    if (errno != EEXIST) return std::unexpected(errno_text(errno));
  }
  return std::unexpected(errno_text(EEXIST));
}

// Puts back whatever of the first `tried` entries is in the batch; true when
// every one went back.
bool roll_back(const fs::path& batch, const std::vector<ManifestEntry>& entries, std::size_t tried) {
  bool all_back = true;
  for (std::size_t k = 0; k < tried; ++k) {
    const fs::path stored = batch / entries[k].stored;
    if (!exists_no_follow(stored)) continue;
    if (!move_file(stored, entries[k].original)) all_back = false;
  }
  return all_back;
}

}  // namespace

std::string trash_result_to_json(const TrashResult& r) {
  std::string out;
  out.reserve(128);
  json::Writer w(out);
  w.begin_object();
  w.key("batch_id"); w.string(r.batch_id);
  w.key("count"); w.u64(r.count);
  w.end_object();
  return out;
}

std::vector<std::pair<std::string, std::optional<std::string>>> preview_paths_for(
    const std::vector<Record>& records, const std::vector<std::string>& paths) {
  std::vector<std::pair<std::string, std::optional<std::string>>> out;
  out.reserve(paths.size());
  for (const auto& p : paths) {
    std::optional<std::string> preview;
    for (const auto& r : records) {
      if (r.photo.path == p) {
        if (r.photo.preview != p) preview = r.photo.preview;
        break;
      }
    }
    out.emplace_back(p, std::move(preview));
  }
  return out;
}

std::pair<std::vector<Record>, std::vector<Record>> split_trashed_records(std::vector<Record> records,
                                                                          const std::vector<std::string>& paths) {
  const std::unordered_set<std::string_view> wanted(paths.begin(), paths.end());
  std::pair<std::vector<Record>, std::vector<Record>> out;
  for (auto& r : records) {
    (wanted.contains(r.photo.path) ? out.first : out.second).push_back(std::move(r));
  }
  return out;
}

std::string stored_name(std::size_t i, const std::string& path) {
  return std::to_string(i) + "_" + fs::path(path).filename().string();
}

std::expected<TrashResult, std::string> trash_photo_batch(AppHandle& app, ScanState& state,
                                                          const std::vector<std::string>& paths,
                                                          const MillisClock& clock) {
  if (auto exact = check_exact_paths(paths); !exact) return std::unexpected(exact.error());
  std::vector<std::pair<std::string, std::optional<std::string>>> previews;
  {
    auto guard = state.lock();
    previews = preview_paths_for(guard->records, paths);
  }
  auto trash = trash_dir(app.folders);
  if (!trash) return std::unexpected(trash.error());
  // A put-back refuses to go anywhere but an absolute path, so nothing is let
  // in that could not go out again.
  for (const auto& p : paths) {
    if (!fs::path(p).is_absolute()) return std::unexpected(p + ": " + errno_text(EINVAL));
  }
  auto lock = lock_trash(*trash, true);
  if (!lock) return std::unexpected(errno_text(lock.error()));
  auto id = create_batch_folder(*trash, clock());
  if (!id) return std::unexpected(id.error());
  const fs::path batch = *trash / *id;

  std::vector<ManifestEntry> entries;
  entries.reserve(paths.size());
  for (std::size_t i = 0; i < previews.size(); ++i) {
    entries.push_back({previews[i].first, stored_name(i, previews[i].first), std::move(previews[i].second)});
  }
  // The manifest of the whole plan comes first: from here on, whatever happens,
  // every photo is at its path or in a batch that the listing shows.
  if (auto w = write_manifest(batch, entries); !w) {
    remove_batch_folder(*trash, *id, {}, kManifestName);
    return std::unexpected(w.error());
  }

  for (std::size_t i = 0; i < entries.size(); ++i) {
    const fs::path stored = batch / entries[i].stored;
    if (auto m = move_file(entries[i].original, stored); !m) {
      // A copy whose source could not be removed: the source is the photo.
      if (exists_no_follow(entries[i].original)) ::unlink(stored.c_str());
      if (roll_back(batch, entries, i + 1)) remove_batch_folder(*trash, *id, {}, kManifestName);
      return std::unexpected(entries[i].original + ": " + m.error());
    }
  }

  {
    auto guard = state.lock();
    auto [moved, kept] = split_trashed_records(std::move(guard->records), paths);
    guard->records = std::move(kept);
    guard->trashed[*id] = std::move(moved);
  }
  return TrashResult{*id, paths.size()};
}

}  // namespace tavrek

#include "trash/trash_restore.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "trash/file_ops.h"
#include "trash/manifest.h"
#include "trash/trash_dir.h"
#include "trash/trash_list.h"

namespace tavrek {
namespace {

namespace fs = std::filesystem;

// 0 when the path exists (no link followed), else the errno.
int lstat_error(const fs::path& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0 ? 0 : errno;
}

}  // namespace

std::expected<std::uint64_t, std::string> undo_trash_batch(AppHandle& app, ScanState& state,
                                                           const std::string& batch_id) {
  auto trash = trash_dir(app.folders);
  if (!trash) return std::unexpected(trash.error());
  if (!is_plain_batch_id(batch_id)) return std::unexpected(std::string("invalid batch id"));
  const fs::path batch = *trash / batch_id;
  auto entries = read_manifest(batch);
  if (!entries) return std::unexpected(entries.error());

  // A stored name that is not a plain entry name would reach outside the batch;
  // such a manifest was not written by us, and nothing of it is moved.
  for (const auto& e : *entries) {
    if (!is_plain_name(e.stored)) return std::unexpected(std::string(std::strerror(EINVAL)));
  }
  for (const auto& e : *entries) {
    const fs::path original(e.original);
    const fs::path stored = batch / e.stored;
    // A move cut short left this photo at home: nothing to bring back.
    if (lstat_error(stored) == ENOENT && lstat_error(original) == 0) continue;
    std::error_code ignored;
    fs::create_directories(original.parent_path(), ignored);
    if (auto m = move_file(stored, original); !m) return std::unexpected(m.error());
  }
  // What is left is the manifest, and perhaps the remains of a copy cut short.
  remove_folder_at(*trash, batch_id, {}, kManifestName);

  auto guard = state.lock();
  if (auto it = guard->trashed.find(batch_id); it != guard->trashed.end()) {
    for (auto& r : it->second) guard->records.push_back(std::move(r));
    guard->trashed.erase(it);
  }
  return entries->size();
}

std::expected<std::uint64_t, std::string> empty_trash_all(AppHandle& app, ScanState& state) {
  auto trash = trash_dir(app.folders);
  if (!trash) return std::unexpected(trash.error());
  const auto batches = collect_trash_batches(*trash);
  std::uint64_t count = 0;
  for (const auto& b : batches) count += b.photos.size();
  for (const auto& b : batches) {
    // Last entry first: a stop leaves the photos of a manifest prefix, which a
    // put-back restores before it meets the first one already gone.
    std::vector<std::string> stored;
    stored.reserve(b.photos.size());
    for (auto it = b.photos.rbegin(); it != b.photos.rend(); ++it) {
      stored.push_back(fs::path(it->stored_path).filename().string());
    }
    if (auto r = remove_folder_at(*trash, b.batch_id, stored, kManifestName); !r) return std::unexpected(r.error());
  }
  state.lock()->trashed.clear();
  return count;
}

}  // namespace tavrek

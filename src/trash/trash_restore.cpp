#include "trash/trash_restore.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <unordered_set>

#include "trash/batch_paths.h"
#include "trash/file_ops.h"
#include "trash/manifest.h"
#include "trash/trash_dir.h"
#include "trash/trash_list.h"
#include "trash/trash_lock.h"

namespace tavrek {
namespace {

namespace fs = std::filesystem;

// 0 when the path exists (no link followed), else the errno.
int lstat_error(const fs::path& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0 ? 0 : errno;
}

// 0 when `p` is a folder itself, not a link to one; else ELOOP for a link,
// ENOTDIR for anything else, or why it cannot be seen.
int real_folder_error(const fs::path& p) {
  struct stat st;
  if (::lstat(p.c_str(), &st) != 0) return errno;
  if (S_ISLNK(st.st_mode)) return ELOOP;
  return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

// Where a manifest entry's photo is before its put-back.
enum class Whereabouts {
  stored,  // in the batch (or unreadable there: the move meets that)
  home,    // never left: a move cut short before it came to this photo
  gone,    // neither: the stored file was deleted by hand
};

Whereabouts whereabouts(const fs::path& stored, const fs::path& original) {
  if (lstat_error(stored) != ENOENT) return Whereabouts::stored;
  return lstat_error(original) == 0 ? Whereabouts::home : Whereabouts::gone;
}

// One entry's two places, as bytes.
struct Places {
  fs::path stored;
  fs::path original;
};

// The records of `batch_id` kept for undo, less those of photos gone for good.
void forget_gone(std::vector<Record>& records, const std::unordered_set<std::string>& gone) {
  std::erase_if(records, [&](const Record& r) { return gone.contains(r.photo.path); });
}

}  // namespace

std::expected<std::uint64_t, std::string> undo_trash_batch(AppHandle& app, ScanState& state,
                                                           const std::string& batch_id) {
  auto trash = trash_dir(app.folders);
  if (!trash) return std::unexpected(trash.error());
  if (!is_plain_batch_id(batch_id)) return std::unexpected(std::string("invalid batch id"));
  auto lock = lock_trash(*trash, false);
  if (!lock) return std::unexpected(errno_text(lock.error()));
  const fs::path batch = *trash / batch_id;
  // A link in a batch folder's place leads out of the trash: what lies there is
  // not ours to move.
  if (int e = real_folder_error(batch)) return std::unexpected(errno_text(e));
  auto entries = read_manifest(batch);
  if (!entries) return std::unexpected(entries.error());

  // A stored name that is not a plain entry name would reach outside the batch,
  // and a relative original would land wherever the program was started; such
  // a manifest was not written by us, and nothing of it is moved.
  for (const auto& e : *entries) {
    if (!is_plain_name(e.stored) || !fs::path(e.original).is_absolute()) return std::unexpected(errno_text(EINVAL));
  }
  std::vector<Places> places;
  places.reserve(entries->size());
  // Every place is found before the first move, each folder read once.
  PathTextResolver resolver;
  for (const auto& e : *entries) {
    const std::string name = stored_file_name(batch, e, resolver);
    auto original = original_file_path(e, name, resolver);
    if (!original) return std::unexpected(original.error());
    places.push_back({batch / name, std::move(*original)});
  }
  std::vector<Whereabouts> where;
  where.reserve(entries->size());
  std::unordered_set<std::string> gone;
  for (std::size_t i = 0; i < entries->size(); ++i) {
    where.push_back(whereabouts(places[i].stored, places[i].original));
    if (where.back() == Whereabouts::gone) gone.insert((*entries)[i].original);
  }

  std::uint64_t came_back = 0;
  // A put-back cut short leaves its copy beside the photo's home; each home
  // folder is cleared of such remains once, before the first photo goes in.
  std::unordered_set<std::string> cleared;
  for (std::size_t i = 0; i < entries->size(); ++i) {
    if (where[i] != Whereabouts::stored) continue;
    const fs::path& original = places[i].original;
    std::error_code ignored;
    fs::create_directories(original.parent_path(), ignored);
    if (cleared.insert(original.parent_path().native()).second) remove_stale_move_copies(original.parent_path());
    auto m = move_file(places[i].stored, original);
    // A move cut short between its copy and its removal left the photo at both
    // paths: the file at home is the photo itself, and only the stored copy goes.
    // Any other file there stays, and stops the put-back.
    if (!m && same_file_content(places[i].stored, original)) {
      m = ::unlink(places[i].stored.c_str()) == 0 ? FileResult{} : std::unexpected(errno_text(errno));
    }
    if (!m) {
      // The next put-back starts from what is still here. Should the rewrite
      // fail, the old manifest is as good: what came home is passed over.
      std::vector<ManifestEntry> left;
      for (std::size_t k = i; k < entries->size(); ++k) {
        if (where[k] == Whereabouts::stored) left.push_back((*entries)[k]);
      }
      if (left.size() != entries->size()) replace_manifest(batch, left);
      if (!gone.empty()) {
        auto guard = state.lock();
        if (auto it = guard->trashed.find(batch_id); it != guard->trashed.end()) forget_gone(it->second, gone);
      }
      return std::unexpected(m.error());
    }
    ++came_back;
  }
  // What is left is the manifest, and perhaps the remains of a copy cut short.
  remove_batch_folder(*trash, batch_id, {}, kManifestName);

  auto guard = state.lock();
  if (auto it = guard->trashed.find(batch_id); it != guard->trashed.end()) {
    forget_gone(it->second, gone);
    for (auto& r : it->second) guard->records.push_back(std::move(r));
    guard->trashed.erase(it);
  }
  return came_back;
}

std::expected<std::uint64_t, std::string> empty_trash_all(AppHandle& app, ScanState& state) {
  auto trash = trash_dir(app.folders);
  if (!trash) return std::unexpected(trash.error());
  auto lock = lock_trash(*trash, false);
  // No trash folder (or a file in its place): nothing to remove.
  const bool no_trash = !lock && (lock.error() == ENOENT || lock.error() == ENOTDIR);
  if (!lock && !no_trash) return std::unexpected(errno_text(lock.error()));
  const auto batches = no_trash ? std::vector<TrashBatch>{} : collect_trash_batches(*trash);
  std::uint64_t count = 0;
  // A link in a batch folder's place goes, and what it leads to stays: its
  // photos are not deleted, so not counted.
  for (const auto& b : batches) {
    if (real_folder_error(*trash / b.folder_name) == 0) count += b.photos.size();
  }
  for (const auto& b : batches) {
    // The photos go before the manifest: a stop leaves a listed batch whose
    // put-back brings home what is left and passes over what is gone.
    std::vector<std::string> stored;
    stored.reserve(b.photos.size());
    for (const auto& p : b.photos) stored.push_back(p.stored);
    if (auto r = remove_batch_folder(*trash, b.folder_name, stored, kManifestName); !r) {
      return std::unexpected(r.error());
    }
  }
  // A move cut short at its start leaves a batch folder that no manifest lists.
  if (!no_trash) remove_unfinished_batch_folders(*trash, kManifestName);
  // The lock file of earlier builds lay in the trash folder; it is ours, and
  // the trash holds batches only.
  if (!no_trash) {
    struct stat st;
    const fs::path old_lock = *trash / kOldTrashLockName;
    if (::lstat(old_lock.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(old_lock.c_str());
  }
  state.lock()->trashed.clear();
  return count;
}

}  // namespace tavrek

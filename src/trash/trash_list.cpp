/*
 * Builds what the trash view shows. collect_trash_batches lists the trash folder, load_trash_batch
 * keeps each folder whose manifest reads, and list_batch_items turns its entries into photos with
 * paths, previews and sizes. The batches are then sorted by `when`, newest first.
 * list_trash_batches does this while holding the lock when it can get it, and
 * trash_batches_to_json writes the result for the page.
 */
#include "trash/trash_list.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "info/path_text.h"
#include "json/json_writer.h"
#include "trash/batch_paths.h"
#include "trash/trash_dir.h"
#include "trash/trash_lock.h"

namespace tavrek {

namespace fs = std::filesystem;

std::vector<TrashedPhoto> list_batch_items(const fs::path& batch, const std::vector<ManifestEntry>& entries) {
  std::vector<TrashedPhoto> out;
  out.reserve(entries.size());
  // The batch folder is read once for all its photos, not once per old-style name.
  PathTextResolver resolver;
  for (const auto& e : entries) {
    TrashedPhoto p;
    p.stored = stored_file_name(batch, e, resolver);
    const fs::path stored = batch / p.stored;
    p.stored_path = path_text(stored);
    // An entry with no recorded preview uses the stored file itself.
    p.preview = e.preview ? *e.preview : p.stored_path;
    p.original = e.original;
    p.name = name_text(fs::path(e.original));
    struct stat st;
    // stat follows links. A failed stat leaves the size at 0 and still lists the photo.
    if (::stat(stored.c_str(), &st) == 0) p.size = static_cast<std::uint64_t>(st.st_size);
    out.push_back(std::move(p));
  }
  return out;
}

std::optional<TrashBatch> load_trash_batch(const fs::path& batch) {
  struct stat st;
  // Because stat follows links, a link to a folder passes this check too.
  if (::stat(batch.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  auto entries = read_manifest(batch);
  if (!entries) return std::nullopt;
  TrashBatch b;
  b.folder_name = batch.filename().native();
  b.batch_id = name_text(batch);
  // A non-numeric name gets 0, so it sorts after every positive time. For example,
  // "1700000000000", "abc" and "5" end up in the order 1700000000000, 5, abc.
  b.when = batch_when(b.batch_id);
  b.photos = list_batch_items(batch, *entries);
  for (const auto& p : b.photos) b.bytes += p.size;
  return b;
}

std::vector<TrashBatch> collect_trash_batches(const fs::path& trash) {
  std::vector<TrashBatch> batches;
  std::error_code ec;
  fs::directory_iterator it(trash, ec);
  // A trash folder that cannot be opened gives an empty list. A later iteration error keeps the
  // batches gathered so far.
  if (ec) return batches;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    if (auto b = load_trash_batch(it->path())) batches.push_back(std::move(*b));
  }
  std::stable_sort(batches.begin(), batches.end(),
                   [](const TrashBatch& a, const TrashBatch& b) { return a.when > b.when; });
  return batches;
}

std::expected<std::vector<TrashBatch>, std::string> list_trash_batches(const AppFolders& folders) {
  auto trash = trash_dir(folders);
  if (!trash) return std::unexpected(trash.error());
  auto lock = lock_trash(*trash, false);
  // With no trash folder there is nothing to list. The lock, when taken, lives until the return,
  // so the whole walk happens under it.
  if (!lock && lock.error() == ENOENT) return std::vector<TrashBatch>{};
  // A trash that cannot be locked (a folder this user may only read, with no
  // lock file yet) is still listed: a listing changes nothing.
  return collect_trash_batches(*trash);
}

std::string trash_batches_to_json(const std::vector<TrashBatch>& batches) {
  std::string out;
  out.reserve(128);
  json::Writer w(out);
  w.begin_array();
  for (const auto& b : batches) {
    w.begin_object();
    w.key("batch_id"); w.string(b.batch_id);
    w.key("when"); w.i64(b.when);
    w.key("photos");
    w.begin_array();
    for (const auto& p : b.photos) {
      w.begin_object();
      w.key("stored_path"); w.string(p.stored_path);
      w.key("preview"); w.string(p.preview);
      w.key("original"); w.string(p.original);
      w.key("name"); w.string(p.name);
      w.key("size"); w.u64(p.size);
      w.end_object();
    }
    w.end_array();
    // `bytes` is the sum of the photo sizes, so unreadable files count as 0.
    w.key("bytes"); w.u64(b.bytes);
    w.end_object();
  }
  w.end_array();
  return out;
}

}  // namespace tavrek

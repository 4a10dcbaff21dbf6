#include "trash/trash_photos.h"

#include <sys/stat.h>

#include <cerrno>
#include <unordered_map>
#include <unordered_set>

#include "info/exact_path.h"
#include "info/path_text.h"
#include "json/json_writer.h"
#include "trash/batch_paths.h"
#include "trash/file_ops.h"
#include "trash/manifest.h"
#include "trash/trash_lock.h"
#include "walk/own_folders.h"

namespace tavrek {
namespace {

namespace fs = std::filesystem;

bool exists_no_follow(const fs::path& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0;
}

// 0 when `p` is a regular file, itself and not through a link; else the errno
// that names what it is (a folder, a link, a FIFO or device) or why it is not seen.
int regular_file_error(const fs::path& p) {
  struct stat st;
  if (::lstat(p.c_str(), &st) != 0) return errno;
  if (S_ISREG(st.st_mode)) return 0;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (S_ISLNK(st.st_mode)) return ELOOP;
  return EINVAL;
}

// The longest name a batch folder may hold: that of the file system the trash
// folder lies on, or will be made on (its nearest existing folder's).
std::size_t name_limit(fs::path folder) {
  while (true) {
    errno = 0;
    const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    if (limit > 0) return static_cast<std::size_t>(limit);
    if (errno != ENOENT || folder == folder.parent_path()) return 255;
    folder = folder.parent_path();
  }
}

// The first of `sources` that lies inside the program's own folders (the trash,
// previews and scan caches: moving a batch's manifest would strand its photos),
// found by where its folder really is, whatever the spelling or the links on
// the way.
std::optional<std::size_t> first_in_own_folders(const std::vector<std::string>& sources, const AppFolders& folders) {
  const auto own = own_folder_ids(folders);
  if (own.empty()) return std::nullopt;
  // Photos come by the folder: each folder is looked up once.
  std::unordered_map<std::string, bool> inside;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    // Cut by hand: splitting thousands of paths into components shows in a move's time.
    const std::size_t slash = sources[i].rfind('/');
    const std::string folder = slash == 0 || slash == std::string::npos ? "/" : sources[i].substr(0, slash);
    auto [it, fresh] = inside.try_emplace(folder, false);
    if (fresh) it->second = lies_in_own_folder(folder, own);
    if (it->second) return i;
  }
  return std::nullopt;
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

// Puts back whatever of the first `tried` moves is in the batch; the positions
// of those that could not go back.
std::vector<std::size_t> roll_back(const fs::path& batch, const std::vector<std::string>& stored,
                                   const std::vector<std::string>& sources, std::size_t tried, const Mover& move) {
  std::vector<std::size_t> stuck;
  for (std::size_t k = 0; k < tried; ++k) {
    const fs::path in_batch = batch / stored[k];
    if (!exists_no_follow(in_batch)) continue;
    if (!move(in_batch, sources[k])) stuck.push_back(k);
  }
  return stuck;
}

// Moves one photo file into the batch. Only a regular file moves: a folder,
// link or FIFO in a photo's place since the scan would be trashed whole, and
// emptied with all it holds.
FileResult move_photo(const fs::path& source, const fs::path& in_batch, const Mover& move) {
  if (int e = regular_file_error(source)) return std::unexpected(errno_text(e));
  if (auto m = move(source, in_batch); !m) return m;
  // Swapped between the look and the rename: it goes back where it was (what
  // cannot is left to the roll-back).
  if (int e = regular_file_error(in_batch)) {
    (void)move(in_batch, source);
    return std::unexpected(errno_text(e));
  }
  return {};
}

// The records of the photos at `paths` go from the scan's list to the batch's
// entry, where a put-back finds them.
void move_records_to_batch(ScanState& state, const std::string& id, const std::vector<std::string>& paths) {
  auto guard = state.lock();
  auto [moved, kept] = split_trashed_records(std::move(guard->records), paths);
  guard->records = std::move(kept);
  guard->trashed[id] = std::move(moved);
}

// A roll-back that left photos in the batch: the batch lists exactly those, and
// their records wait under its id as after a move, so that the results never
// show a photo at a path it has left. The manifest of the whole plan still
// serves should its rewrite fail: a put-back passes over what is home.
void keep_stuck_photos(ScanState& state, const fs::path& batch, const std::string& id,
                       const std::vector<ManifestEntry>& entries, const std::vector<std::size_t>& stuck) {
  std::vector<ManifestEntry> left;
  std::vector<std::string> texts;
  for (std::size_t k : stuck) {
    left.push_back(entries[k]);
    texts.push_back(entries[k].original);
  }
  (void)replace_manifest(batch, left);
  move_records_to_batch(state, id, texts);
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

std::string stored_name(std::size_t i, const std::string& path, std::size_t limit) {
  const std::string prefix = std::to_string(i) + "_";
  const std::string name = fs::path(path).filename().string();
  if (prefix.size() + name.size() <= limit || prefix.size() >= limit) return prefix + name;
  // Too long for the folder: the start of the name and its extension are what
  // a person reads, so the middle goes. The manifest keeps the whole path.
  const std::size_t room = limit - prefix.size();
  const std::size_t dot = name.rfind('.');
  const std::string_view ext =
      dot != std::string::npos && dot > 0 && name.size() - dot < room ? std::string_view(name).substr(dot) : "";
  std::size_t keep = room - ext.size();
  // Cut in front of a character, never inside one.
  while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  return prefix + name.substr(0, keep) + std::string(ext);
}

std::expected<TrashResult, std::string> trash_photo_batch(AppHandle& app, ScanState& state,
                                                          const std::vector<std::string>& paths,
                                                          const MillisClock& clock, const Mover& move) {
  // The system would take such a path cut short at the NUL: another file.
  for (const auto& p : paths) {
    if (p.find('\0') != std::string::npos) return std::unexpected(p + ": " + errno_text(EINVAL));
  }
  // The files the texts name: a name that is not valid UTF-8 reaches the page
  // repaired, and is moved by its own bytes.
  auto sources = resolve_path_texts(paths);
  if (!sources) return std::unexpected(sources.error());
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
  if (auto i = first_in_own_folders(*sources, app.folders)) return std::unexpected(paths[*i] + ": " + errno_text(EINVAL));

  const std::size_t limit = name_limit(*trash);
  std::vector<std::string> stored;
  std::vector<ManifestEntry> entries;
  stored.reserve(paths.size());
  entries.reserve(paths.size());
  for (std::size_t i = 0; i < previews.size(); ++i) {
    stored.push_back(stored_name(i, (*sources)[i], limit));
    // The manifest holds the name as text; a put-back finds its bytes in the
    // stored name, which must therefore give them back whole.
    const std::string name = fs::path((*sources)[i]).filename().native();
    if (!is_valid_utf8(name) && own_name_from_stored(std::string_view(stored.back()).substr(stored.back().find('_') + 1),
                                                     repair_utf8(name)) != name) {
      return std::unexpected(paths[i] + ": " + errno_text(ENAMETOOLONG));
    }
    entries.push_back({previews[i].first, repair_utf8(stored.back()), std::move(previews[i].second)});
  }
  auto lock = lock_trash(*trash, true);
  if (!lock) return std::unexpected(errno_text(lock.error()));
  auto id = create_batch_folder(*trash, clock());
  if (!id) return std::unexpected(id.error());
  const fs::path batch = *trash / *id;
  // The manifest of the whole plan comes first: from here on, whatever happens,
  // every photo is at its path or in a batch that the listing shows.
  if (auto w = write_manifest(batch, entries); !w) {
    remove_batch_folder(*trash, *id, {}, kManifestName);
    return std::unexpected(w.error());
  }

  for (std::size_t i = 0; i < entries.size(); ++i) {
    const fs::path& source = (*sources)[i];
    const fs::path in_batch = batch / stored[i];
    auto m = move_photo(source, in_batch, move);
    if (m) continue;
    // A copy whose source could not be removed: the source is the photo.
    if (exists_no_follow(source)) ::unlink(in_batch.c_str());
    const auto stuck = roll_back(batch, stored, *sources, i + 1, move);
    if (stuck.empty()) {
      remove_batch_folder(*trash, *id, {}, kManifestName);
    } else {
      keep_stuck_photos(state, batch, *id, entries, stuck);
    }
    return std::unexpected(entries[i].original + ": " + m.error());
  }

  move_records_to_batch(state, *id, paths);
  return TrashResult{*id, paths.size(), batch, std::move(stored)};
}

}  // namespace tavrek

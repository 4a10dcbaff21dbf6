/*
 * Reads, builds and writes the scan cache of one folder. Loading reads the whole file through
 * open_photo_file and parses it with visit_scan_cache on the struct reader. Any failure, or
 * another version, gives an empty map, so the rescan decodes every photo again. Saving builds
 * entries from each record's current file metadata and writes the JSON into a staged file beside
 * the old one, which commit then puts in its place. The writer emits fields in the same order as
 * the shape tables that the readers number them by.
 */
#include "cache/scan_cache.h"

#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "json/struct_reader.h"
#include "platform/staged_file.h"
#include "platform/file_meta.h"
#include "platform/photo_file.h"
#include "platform/unique_fd.h"
#include "sha256/sha256.h"

namespace tavrek {
namespace {

using json::Reader;
using json::Result;

// Field names in the order that the visit_struct callbacks number them, so adding or moving a name
// here means renumbering the case labels below.
constexpr json::StructShape<2> kScanCacheShape{"ScanCache", {"version", "files"}, {false, false}};
constexpr json::StructShape<3> kCachedFileShape{"CachedFile", {"mtime", "size", "record"}, {false, false, false}};

std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
  // Opened as photos are: a FIFO in the cache file's place would hold the scan
  // in open(2), out of Cancel's reach, and a device such as /dev/zero would be
  // read for ever. Either is an unreadable cache.
  auto opened = open_photo_file(path.c_str());
  if (!opened) return std::nullopt;
  const UniqueFd fd = std::move(*opened);
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return std::nullopt;
  // Read straight into a string of the file's length; a file that grows meanwhile
  // is read on to its end all the same.
  std::string out(static_cast<std::size_t>(std::max<off_t>(st.st_size, 0)) + 1, '\0');
  // The extra byte lets the read that reports end of file happen without a resize. A 10-byte file
  // gets 11 bytes: one read fills 10, the next returns 0, and the string is cut back to 10. An
  // empty file starts with 1 byte.
  std::size_t used = 0;
  while (true) {
    // A full buffer means the file has grown past its stat length, so doubling keeps the reads
    // going until read reports the end.
    if (used == out.size()) out.resize(out.size() * 2);
    const ssize_t n = ::read(fd.get(), out.data() + used, out.size() - used);
    if (n < 0) {
      // A signal before any byte is read only retries; any other error makes the whole cache
      // unreadable.
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  out.resize(used);
  return out;
}

Result<CacheMap> visit_files(Reader& r) {
  if (r.peek() != json::Kind::Object) return std::unexpected("invalid type, expected a map");
  if (auto b = r.begin_object(); !b) return std::unexpected(b.error());
  CacheMap files;
  while (true) {
    auto key = r.next_key();
    if (!key) return std::unexpected(key.error());
    // A null key means the map has closed; through insert_or_assign, a key given twice keeps its
    // later entry.
    if (!*key) return files;
    auto entry = visit_cached_file(r);
    if (!entry) return std::unexpected(entry.error());
    files.insert_or_assign(std::move(**key), std::move(*entry));
  }
}

}  // namespace

std::optional<std::filesystem::path> scan_cache_path(const AppFolders& folders, std::string_view folder_text) {
  if (!folders.local) return std::nullopt;
  const auto dir = *folders.local / "scans";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  // A failed creation, or something other than a folder at that name, gives no path. The file name
  // comes only from the digest of the folder text, so the same text reaches the same file on each
  // run.
  if (ec || !std::filesystem::is_directory(dir, ec)) return std::nullopt;
  return dir / (text_sha256(folder_text) + ".json");
}

CacheMap load_scan_cache(const std::filesystem::path& cache_path) {
  const auto text = read_whole_file(cache_path);
  if (!text) return {};
  auto cache = scan_cache_from_json(*text);
  // Another version is thrown away, not converted; the empty map makes every photo decode afresh.
  if (!cache || cache->version != kScanCacheVersion) return {};
  return std::move(cache->files);
}

CacheMap build_scan_cache(const std::vector<Record>& records) {
  CacheMap files;
  files.reserve(records.size());
  for (const auto& r : records) {
    const auto meta = file_meta(r.photo.path.c_str());
    // Time and length are read from the file now, not from the record, and a later rescan compares
    // against them. A time before 1970 gets no entry at all.
    if (!meta || meta->mtime_before_epoch()) continue;
    files.insert_or_assign(r.photo.path, CachedFile{meta->mtime_seconds, meta->size, r});
  }
  return files;
}

std::optional<StagedFile> stage_scan_cache(const std::filesystem::path& cache_path, const std::vector<Record>& records) {
  // What a save killed before its rename left behind goes first.
  remove_stale_temporary_files(cache_path.parent_path());
  const ScanCache cache{kScanCacheVersion, build_scan_cache(records)};
  auto staged = StagedFile::write(cache_path, scan_cache_to_json(cache));
  if (!staged) return std::nullopt;
  return std::move(*staged);
}

bool save_scan_cache(const std::filesystem::path& cache_path, const std::vector<Record>& records) {
  auto staged = stage_scan_cache(cache_path, records);
  return staged && staged->commit();
}

void serialize_cached_file(const CachedFile& entry, json::Writer& w) {
  w.begin_object();
  w.key("mtime"); w.i64(entry.mtime);
  w.key("size"); w.u64(entry.size);
  w.key("record"); serialize_record(entry.record, w);
  w.end_object();
}

std::string scan_cache_to_json(const ScanCache& cache) {
  std::string out;
  out.reserve(64 + cache.files.size() * 400);  // about one entry's size each: no regrowth copies
  json::Writer w(out);
  w.begin_object();
  w.key("version"); w.u64(cache.version);
  w.key("files");
  w.begin_object();
  for (const auto& [path, entry] : cache.files) {
    w.key(path);
    serialize_cached_file(entry, w);
  }
  w.end_object();
  w.end_object();
  return out;
}

Result<CachedFile> visit_cached_file(Reader& r) {
  return json::visit_struct<CachedFile>(r, kCachedFileShape, [](Reader& x, std::size_t field, CachedFile& e) {
    switch (field) {
      case 0: return json::assign(x.read_i64(), e.mtime);
      case 1: return json::assign(x.read_u64(), e.size);
      case 2: return json::assign(visit_record(x), e.record);
    }
    return Result<void>{};
  });
}

Result<ScanCache> visit_scan_cache(Reader& r) {
  return json::visit_struct<ScanCache>(r, kScanCacheShape, [](Reader& x, std::size_t field, ScanCache& c) {
    switch (field) {
      case 0: return json::assign(x.read_u32(), c.version);
      case 1: return json::assign(visit_files(x), c.files);
    }
    return Result<void>{};
  });
}

Result<ScanCache> scan_cache_from_json(std::string_view text) {
  Reader r(text);
  auto cache = visit_scan_cache(r);
  if (!cache) return cache;
  // finish refuses anything but whitespace after the object, so a file with trailing bytes loads
  // as no cache.
  if (auto f = r.finish(); !f) return std::unexpected(f.error());
  return cache;
}

}  // namespace tavrek

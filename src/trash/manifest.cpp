/*
 * Turns a batch's entries into manifest text and back, and reads or writes that text in a batch
 * folder. Writing serializes the whole list and hands it to write_file_durably, which never
 * replaces a file, or to replace_file_durably, which swaps the old manifest out. Reading opens the
 * file without following links, accepts only a regular file, reads it whole, then parse_manifest
 * walks the top-level array and hands each element to visit_manifest_entry. Open and read failures
 * come back as system texts, bad content as the reader's.
 */
#include "trash/manifest.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "json/json_writer.h"
#include "json/struct_reader.h"
#include "platform/unique_fd.h"

namespace tavrek {
namespace {

using json::Kind;
using json::Reader;
using json::Result;

}  // namespace

// Appends one object with four-space fields and a two-space brace, with no comma or line break at
// either end: the caller places the separators. A missing preview is written as null.
void serialize_manifest_entry(const ManifestEntry& e, std::string& out) {
  out += "  {\n    \"original\": ";
  json::append_quoted(out, e.original);
  out += ",\n    \"stored\": ";
  json::append_quoted(out, e.stored);
  out += ",\n    \"preview\": ";
  if (e.preview) {
    json::append_quoted(out, *e.preview);
  } else {
    out += "null";
  }
  out += "\n  }";
}

std::string serialize_manifest(const std::vector<ManifestEntry>& entries) {
  std::string out;
  out.reserve(128);
  // An empty list is exactly "[]", not the bracket-per-line form.
  if (entries.empty()) return out = "[]";
  out += "[\n";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // A separator goes before every entry but the first, so no comma trails the last.
    if (i) out += ",\n";
    serialize_manifest_entry(entries[i], out);
  }
  out += "\n]";
  return out;
}

// A manifest written before previews were recorded has two-element entries.
constexpr json::StructShape<3> kManifestEntryShape{
    "ManifestEntry", {"original", "stored", "preview"}, {false, false, true}, 2};

Result<ManifestEntry> visit_manifest_entry(Reader& r) {
  // The field index follows the shape's name order; only index 2, the preview, can reach the
  // default branch.
  return json::visit_struct<ManifestEntry>(r, kManifestEntryShape, [](Reader& x, std::size_t field, ManifestEntry& e) {
    switch (field) {
      case 0: return json::assign(x.read_string(), e.original);
      case 1: return json::assign(x.read_string(), e.stored);
      default: return json::assign(json::read_optional_string(x), e.preview);
    }
  });
}

Result<std::vector<ManifestEntry>> parse_manifest(std::string_view text) {
  Reader r(text);
  std::vector<ManifestEntry> entries;
  // Any top-level kind but an array fails here with this fixed text, before anything is read.
  if (r.peek() != Kind::Array) return std::unexpected(std::string("invalid type, expected a sequence"));
  if (auto b = r.begin_array(); !b) return std::unexpected(b.error());
  while (true) {
    auto more = r.next_element();
    if (!more) return std::unexpected(more.error());
    // False means the closing bracket was reached.
    if (!*more) break;
    auto e = visit_manifest_entry(r);
    if (!e) return std::unexpected(e.error());
    entries.push_back(std::move(*e));
  }
  // Even a complete array is rejected if the reader's final check fails.
  if (auto f = r.finish(); !f) return std::unexpected(f.error());
  return entries;
}

std::expected<std::vector<ManifestEntry>, std::string> read_manifest(const std::filesystem::path& dir) {
  const auto path = dir / kManifestName;
  // Only a file of its own is a manifest: an open of a FIFO in its place would
  // wait for a writer for good, with the trash lock held, and a device or a
  // link is nothing we wrote.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
  // With O_NOFOLLOW, a link in the manifest's place fails here with ELOOP's text.
  if (!fd) return std::unexpected(errno_text(errno));
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(errno_text(errno));
  // A folder reports EISDIR's text, and any other non-regular kind reports EINVAL's.
  if (S_ISDIR(st.st_mode)) return std::unexpected(errno_text(EISDIR));
  if (!S_ISREG(st.st_mode)) return std::unexpected(errno_text(EINVAL));
  std::string text;
  char buf[65536];
  // Reads in 64 KiB chunks until read returns 0. An interrupted read is retried, and any other
  // error ends the read.
  while (true) {
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno_text(errno));
    }
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  return parse_manifest(text);
}

FileResult write_manifest(const std::filesystem::path& dir, const std::vector<ManifestEntry>& entries) {
  return write_file_durably(dir, kManifestName, serialize_manifest(entries));
}

FileResult replace_manifest(const std::filesystem::path& dir, const std::vector<ManifestEntry>& entries) {
  return replace_file_durably(dir, kManifestName, serialize_manifest(entries));
}

}  // namespace tavrek

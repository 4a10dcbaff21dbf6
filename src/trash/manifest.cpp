#include "trash/manifest.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "json/json_writer.h"
#include "platform/unique_fd.h"

namespace tavrek {
namespace {

using json::Kind;
using json::Reader;
using json::Result;

Result<std::optional<std::string>> read_preview(Reader& r) {
  return json::read_optional<std::string>(r, [](Reader& x) { return x.read_string(); });
}

std::string expecting(std::string_view what) {
  return std::string(what) + ", expected " + std::string(manifest_entry_expecting());
}

}  // namespace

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
  if (entries.empty()) return out = "[]";
  out += "[\n";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i) out += ",\n";
    serialize_manifest_entry(entries[i], out);
  }
  out += "\n]";
  return out;
}

Result<ManifestEntry> visit_manifest_entry(Reader& r) {
  ManifestEntry e;
  const Kind k = r.peek();
  if (k == Kind::Object) {
    if (auto b = r.begin_object(); !b) return std::unexpected(b.error());
    bool seen[3] = {false, false, false};
    static constexpr std::string_view kFields[3] = {"original", "stored", "preview"};
    while (true) {
      auto key = r.next_key();
      if (!key) return std::unexpected(key.error());
      if (!*key) break;
      int field = 0;
      while (field < 3 && kFields[field] != **key) ++field;
      if (field == 3) {
        if (auto s = r.skip_value(); !s) return std::unexpected(s.error());
        continue;
      }
      if (seen[field]) return std::unexpected("duplicate field `" + std::string(kFields[field]) + "`");
      seen[field] = true;
      if (field == 2) {
        auto p = read_preview(r);
        if (!p) return std::unexpected(p.error());
        e.preview = std::move(*p);
      } else {
        auto s = r.read_string();
        if (!s) return std::unexpected(s.error());
        (field == 0 ? e.original : e.stored) = std::move(*s);
      }
    }
    if (!seen[0]) return std::unexpected(std::string("missing field `original`"));
    if (!seen[1]) return std::unexpected(std::string("missing field `stored`"));
    return e;
  }
  if (k == Kind::Array) {
    if (auto b = r.begin_array(); !b) return std::unexpected(b.error());
    std::size_t count = 0;
    while (true) {
      auto more = r.next_element();
      if (!more) return std::unexpected(more.error());
      if (!*more) break;
      if (count == 3) return std::unexpected(expecting("trailing elements") + " with 3 elements");
      if (count == 2) {
        auto p = read_preview(r);
        if (!p) return std::unexpected(p.error());
        e.preview = std::move(*p);
      } else {
        auto s = r.read_string();
        if (!s) return std::unexpected(s.error());
        (count == 0 ? e.original : e.stored) = std::move(*s);
      }
      ++count;
    }
    if (count < 2) {
      return std::unexpected(expecting("invalid length " + std::to_string(count)) + " with 3 elements");
    }
    return e;
  }
  return std::unexpected(expecting("invalid type"));
}

Result<std::vector<ManifestEntry>> parse_manifest(std::string_view text) {
  Reader r(text);
  std::vector<ManifestEntry> entries;
  if (r.peek() != Kind::Array) return std::unexpected(std::string("invalid type, expected a sequence"));
  if (auto b = r.begin_array(); !b) return std::unexpected(b.error());
  while (true) {
    auto more = r.next_element();
    if (!more) return std::unexpected(more.error());
    if (!*more) break;
    auto e = visit_manifest_entry(r);
    if (!e) return std::unexpected(e.error());
    entries.push_back(std::move(*e));
  }
  if (auto f = r.finish(); !f) return std::unexpected(f.error());
  return entries;
}

std::expected<std::vector<ManifestEntry>, std::string> read_manifest(const std::filesystem::path& dir) {
  const auto path = dir / kManifestName;
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return std::unexpected(errno_text(errno));
  std::string text;
  char buf[65536];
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

}  // namespace tavrek

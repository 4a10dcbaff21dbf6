#include "records/records.h"

#include <array>
#include <cmath>

namespace tavrek {

void serialize_photo_blur(const std::optional<double>& blur, json::Writer& w) {
  if (blur && std::isfinite(*blur)) {
    w.f64(*blur);
  } else {
    w.null();
  }
}

void serialize_photo(const Photo& p, json::Writer& w) {
  w.begin_object();
  w.key("path"); w.string(p.path);
  w.key("name"); w.string(p.name);
  w.key("size"); w.u64(p.size);
  w.key("width"); w.u64(p.width);
  w.key("height"); w.u64(p.height);
  w.key("taken"); w.i64(p.taken);
  w.key("blur"); serialize_photo_blur(p.blur, w);
  w.key("preview"); w.string(p.preview);
  w.key("kind"); w.optional_string(p.kind);
  w.end_object();
}

void serialize_record(const Record& r, json::Writer& w) {
  w.begin_object();
  w.key("photo"); serialize_photo(r.photo, w);
  w.key("sha"); w.optional_string(r.sha);
  w.key("phash"); w.optional_u64(r.phash);
  w.end_object();
}

void serialize_scan_progress(const ScanProgress& p, json::Writer& w) {
  w.begin_object();
  w.key("done"); w.u64(p.done);
  w.key("total"); w.u64(p.total);
  w.key("phase"); w.u64(p.phase);
  w.end_object();
}

std::string scan_progress_to_json(const ScanProgress& p) {
  std::string out;
  json::Writer w(out);
  serialize_scan_progress(p, w);
  return out;
}

std::string offline_summary_to_json(const OfflineSummary& s) {
  std::string out;
  json::Writer w(out);
  w.begin_object();
  w.key("count"); w.u64(s.count);
  w.key("bytes"); w.u64(s.bytes);
  w.end_object();
  return out;
}

namespace {

using json::Kind;
using json::Reader;
using json::Result;

// Field tables: the serialized order, and which fields may be missing.
constexpr std::array<std::string_view, 9> kPhotoFields = {"path", "name", "size", "width", "height",
                                                          "taken", "blur", "preview", "kind"};
constexpr std::array<bool, 9> kPhotoOptional = {false, false, false, false, false, false, true, false, true};
constexpr std::array<std::string_view, 3> kRecordFields = {"photo", "sha", "phash"};
constexpr std::array<bool, 3> kRecordOptional = {false, true, true};

template <class T>
Result<void> assign(Result<T> v, T& out) {
  if (!v) return std::unexpected(v.error());
  out = std::move(*v);
  return {};
}

Result<void> read_photo_field(Reader& r, std::size_t field, Photo& p) {
  switch (field) {
    case 0: return assign(r.read_string(), p.path);
    case 1: return assign(r.read_string(), p.name);
    case 2: return assign(r.read_u64(), p.size);
    case 3: return assign(r.read_u32(), p.width);
    case 4: return assign(r.read_u32(), p.height);
    case 5: return assign(r.read_i64(), p.taken);
    case 6: return assign(json::read_optional<double>(r, [](Reader& x) { return x.read_f64(); }), p.blur);
    case 7: return assign(r.read_string(), p.preview);
    case 8:
      return assign(json::read_optional<std::string>(r, [](Reader& x) { return x.read_string(); }), p.kind);
  }
  return {};
}

Result<void> read_record_field(Reader& r, std::size_t field, Record& rec) {
  switch (field) {
    case 0: return assign(visit_photo(r), rec.photo);
    case 1:
      return assign(json::read_optional<std::string>(r, [](Reader& x) { return x.read_string(); }), rec.sha);
    case 2:
      return assign(json::read_optional<std::uint64_t>(r, [](Reader& x) { return x.read_u64(); }), rec.phash);
  }
  return {};
}

// Shared body of the two visitors: object or array form over a field table.
template <class T, std::size_t N, class ReadField>
Result<T> visit_struct(Reader& r, std::string_view name, const std::array<std::string_view, N>& fields,
                       const std::array<bool, N>& optional, ReadField read_field) {
  T out{};
  const Kind k = r.peek();
  if (k == Kind::Object) {
    if (auto b = r.begin_object(); !b) return std::unexpected(b.error());
    std::array<bool, N> seen{};
    while (true) {
      auto key = r.next_key();
      if (!key) return std::unexpected(key.error());
      if (!*key) break;
      std::size_t i = 0;
      while (i < N && fields[i] != **key) ++i;
      if (i == N) {
        if (auto s = r.skip_value(); !s) return std::unexpected(s.error());
        continue;
      }
      if (seen[i]) return std::unexpected("duplicate field `" + std::string(fields[i]) + "`");
      seen[i] = true;
      if (auto f = read_field(r, i, out); !f) return std::unexpected(f.error());
    }
    for (std::size_t i = 0; i < N; ++i) {
      if (!seen[i] && !optional[i]) return std::unexpected("missing field `" + std::string(fields[i]) + "`");
    }
    return out;
  }
  if (k == Kind::Array) {
    if (auto b = r.begin_array(); !b) return std::unexpected(b.error());
    const std::string expected =
        "invalid length, expected struct " + std::string(name) + " with " + std::to_string(N) + " elements";
    for (std::size_t i = 0; i < N; ++i) {
      auto more = r.next_element();
      if (!more) return std::unexpected(more.error());
      if (!*more) return std::unexpected(expected);
      if (auto f = read_field(r, i, out); !f) return std::unexpected(f.error());
    }
    auto more = r.next_element();
    if (!more) return std::unexpected(more.error());
    if (*more) return std::unexpected("trailing elements, " + expected);
    return out;
  }
  return std::unexpected("invalid type, expected struct " + std::string(name));
}

}  // namespace

Result<Photo> visit_photo(Reader& r) {
  return visit_struct<Photo>(r, "Photo", kPhotoFields, kPhotoOptional, read_photo_field);
}

Result<Record> visit_record(Reader& r) {
  return visit_struct<Record>(r, "Record", kRecordFields, kRecordOptional, read_record_field);
}

}  // namespace tavrek

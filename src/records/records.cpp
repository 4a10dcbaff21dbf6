/*
 * Writes the records as JSON objects through json::Writer and reads them back through
 * json::visit_struct. That reader takes each struct's shape (its key names and which of them are
 * optional) and a field reader chosen by the field's place in that shape. Record nests Photo:
 * serialize_record calls serialize_photo and read_record_field calls visit_photo, so both
 * directions share one Photo form.
 */
#include "records/records.h"

#include <cmath>

#include "json/struct_reader.h"

namespace tavrek {

// A NaN or infinity has no JSON number form, so it is written as null, the same as an absent blur.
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

using json::Reader;
using json::Result;

// The flags mark which fields may be absent, only blur and kind here. The name order must match
// the case numbers in read_photo_field.
constexpr json::StructShape<9> kPhotoShape{
    "Photo",
    {"path", "name", "size", "width", "height", "taken", "blur", "preview", "kind"},
    {false, false, false, false, false, false, true, false, true}};
// sha and phash may be absent; photo is required.
constexpr json::StructShape<3> kRecordShape{"Record", {"photo", "sha", "phash"}, {false, true, true}};

using json::assign;

// field is the key's index in kPhotoShape: "taken" is 5 and reads an i64. An index past the cases
// reads nothing and succeeds.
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
    case 8: return assign(json::read_optional_string(r), p.kind);
  }
  return {};
}

Result<void> read_record_field(Reader& r, std::size_t field, Record& rec) {
  switch (field) {
    // The nested photo is read by the same visitor as a photo on its own, so it accepts the same
    // forms.
    case 0: return assign(visit_photo(r), rec.photo);
    case 1: return assign(json::read_optional_string(r), rec.sha);
    case 2:
      return assign(json::read_optional<std::uint64_t>(r, [](Reader& x) { return x.read_u64(); }), rec.phash);
  }
  return {};
}

}  // namespace

Result<Photo> visit_photo(Reader& r) { return json::visit_struct<Photo>(r, kPhotoShape, read_photo_field); }

Result<Record> visit_record(Reader& r) { return json::visit_struct<Record>(r, kRecordShape, read_record_field); }

}  // namespace tavrek

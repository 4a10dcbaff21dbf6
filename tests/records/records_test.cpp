/*
 * Tests the JSON form of photo records. `serialize_photo` and `serialize_record` write through a
 * `json::Writer`, and `visit_record` reads back through a `json::Reader`, whose `finish` must then
 * also succeed so trailing text is rejected. The tests fix the exact output text and field order,
 * null for absent or non-finite blur, string escaping and the progress and offline-summary forms.
 * They also check that every field round-trips and which object and array inputs are accepted or
 * rejected, with the errors they give.
 */
#include "records/records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tavrek {
namespace {

// Every field is set to a non-default value, so a round trip of this photo covers the whole
// struct.
Photo sample_photo() {
  Photo p;
  p.path = "/home/u/Pictures/IMG_0001.CR2";
  p.name = "IMG_0001.CR2";
  p.size = 25000000;
  p.width = 6000;
  p.height = 4000;
  p.taken = 1700000000;
  p.blur = 123.25;
  p.preview = "/home/u/.local/share/com.quelvane.tavrek/previews/ab.jpg";
  p.kind = "CR2";
  return p;
}

std::string photo_json(const Photo& p) {
  std::string out;
  json::Writer w(out);
  serialize_photo(p, w);
  return out;
}

std::string record_json(const Record& r) {
  std::string out;
  json::Writer w(out);
  serialize_record(r, w);
  return out;
}

// `finish` runs only after a successful visit; its error replaces the record, so trailing content
// such as " x" makes the whole read fail.
json::Result<Record> read_record(std::string_view text) {
  json::Reader r(text);
  auto rec = visit_record(r);
  if (rec) {
    if (auto f = r.finish(); !f) return std::unexpected(f.error());
  }
  return rec;
}

TEST(RecordsWrite, PhotoAndRecordForms) {
  const Record r{sample_photo(), std::string(64, 'a'), 42};
  // Members are written in declaration order with no spaces: the photo's nine fields, then `sha`
  // and `phash`.
  EXPECT_EQ(record_json(r),
            R"({"photo":{"path":"/home/u/Pictures/IMG_0001.CR2","name":"IMG_0001.CR2","size":25000000,)"
            R"("width":6000,"height":4000,"taken":1700000000,"blur":123.25,)"
            R"("preview":"/home/u/.local/share/com.quelvane.tavrek/previews/ab.jpg","kind":"CR2"},)"
            R"("sha":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa","phash":42})");
  Photo bare;
  bare.path = "a.jpg";
  bare.taken = -86400;  // before 1970
  // Unset text fields are written as empty strings, numbers as 0, absent optionals as null, and a
  // negative time keeps its sign.
  EXPECT_EQ(record_json(Record{bare, std::nullopt, std::nullopt}),
            R"({"photo":{"path":"a.jpg","name":"","size":0,"width":0,"height":0,"taken":-86400,"blur":null,)"
            R"("preview":"","kind":null},"sha":null,"phash":null})");
  // The largest 64-bit value is written in full digits, with no loss to floating point.
  EXPECT_EQ(record_json(Record{bare, std::nullopt, std::numeric_limits<std::uint64_t>::max()})
                .ends_with(R"("phash":18446744073709551615})"),
            true);
}

TEST(RecordsWrite, BlurIsNullUnlessFiniteAndShortestOtherwise) {
  struct Case { std::optional<double> blur; const char* text; };
  // NaN and both infinities have no JSON form and become null; finite values use the shortest text
  // that reads back exactly, e.g. 1/3 needs 16 digits, the smallest denormal is 5e-324, and 1e22
  // switches to exponent form with an explicit '+'.
  const Case cases[] = {
      {std::nullopt, "null"},
      {std::nan(""), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
      {0.0, "0"},
      {0.1, "0.1"},
      {1.0 / 3.0, "0.3333333333333333"},
      {1234.5, "1234.5"},
      {5e-324, "5e-324"},
      {1e22, "1e+22"},
  };
  for (const auto& c : cases) {
    Photo p;
    p.blur = c.blur;
    const std::string text = photo_json(p);
    // The trailing comma anchors the match to the whole blur value, since `preview` always follows
    // it.
    EXPECT_NE(text.find(std::string("\"blur\":") + c.text + ","), std::string::npos) << text;
    // Reading back gives the same value, or none for what was written as null.
    auto back = read_record(R"({"photo":)" + text + "}");
    ASSERT_TRUE(back) << back.error();
    if (c.blur && std::isfinite(*c.blur)) {
      EXPECT_EQ(back->photo.blur, c.blur);
    } else {
      EXPECT_EQ(back->photo.blur, std::nullopt);
    }
  }
}

TEST(RecordsWrite, PathTextsAreEscapedOnlyWhereJsonNeedsIt) {
  Photo p;
  p.path = "C:\\Users\\\"q\"\t\x01/été";
  const std::string text = photo_json(p);
  EXPECT_TRUE(text.starts_with(R"({"path":"C:\\Users\\\"q\"\t\u0001/été",)")) << text;
  auto back = read_record(R"({"photo":)" + text + "}");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->photo.path, p.path);
}

TEST(RecordsWrite, ProgressAndOfflineSummary) {
  EXPECT_EQ(scan_progress_to_json({25, 30, 1}), R"({"done":25,"total":30,"phase":1})");
  EXPECT_EQ(scan_progress_to_json({0, 0, 2}), R"({"done":0,"total":0,"phase":2})");
  EXPECT_EQ(offline_summary_to_json({3, 18446744073709551615u}), R"({"count":3,"bytes":18446744073709551615})");
}

TEST(RecordsRead, RoundTripOfEveryField) {
  // A phash with both its top and bottom bits set checks that all 64 bits survive.
  const Record full{sample_photo(), "deadbeef", 0x8000000000000001u};
  auto back = read_record(record_json(full));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, full);
  Photo bare;
  // The extremes of each integer type must read back without being rejected or clipped.
  bare.taken = std::numeric_limits<std::int64_t>::min();
  bare.size = std::numeric_limits<std::uint64_t>::max();
  bare.width = bare.height = std::numeric_limits<std::uint32_t>::max();
  const Record minimal{bare, std::nullopt, std::nullopt};
  back = read_record(record_json(minimal));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, minimal);
}

// A photo in object form with one member replaced (or removed when `value` is
// empty) or added.
std::string photo_with(std::string_view key, std::string_view value) {
  const std::pair<std::string_view, std::string_view> base[] = {
      {"path", R"("/p/a.jpg")"}, {"name", R"("a.jpg")"}, {"size", "10"},      {"width", "4"},     {"height", "3"},
      {"taken", "5"},            {"blur", "1.5"},        {"preview", R"("/p/a.jpg")"}, {"kind", "null"}};
  // Members follow the writer's field order; a key not in `base` is appended after them.
  std::string out = "{";
  bool found = false;
  for (const auto& [k, v] : base) {
    std::string_view val = v;
    if (k == key) {
      found = true;
      if (value.empty()) continue;
      val = value;
    }
    // Anything beyond the opening brace means an earlier member was written, so a separator is
    // needed.
    if (out.size() > 1) out += ',';
    // GCC 12 at -O3 sees a bogus overlap in std::string when a one-character literal is put in front of a
    // string (GCC bug 105329): the literal and the new string never share storage.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
    out += "\"" + std::string(k) + "\":" + std::string(val);
#pragma GCC diagnostic pop
  }
  if (!found) out += ",\"" + std::string(key) + "\":" + std::string(value);
  return out + "}";
}

TEST(RecordsRead, TableOfAcceptedAndRejectedForms) {
  struct Case {
    std::string text;
    bool ok;
    std::string error_part;  // a part of the error text, when it matters
  };
  const std::string photo = photo_with("path", R"("/p/a.jpg")");
  const std::string photo_array = R"(["/p/a.jpg","a.jpg",10,4,3,5,1.5,"/p/a.jpg",null])";
  const Case cases[] = {
      {"{\"photo\":" + photo + ",\"sha\":\"ab\",\"phash\":7}", true, ""},
      {" \n{\"phash\":7,\"photo\":" + photo + ",\"sha\":\"ab\"}\t", true, ""},  // any order, whitespace
      {"{\"photo\":" + photo + ",\"extra\":{\"deep\":[1,{\"x\":null}]},\"sha\":null}", true, ""},
      {"{\"photo\":" + photo + ",\"SHA\":5}", true, ""},  // keys are case-sensitive: unknown, skipped
      {"{\"photo\":" + photo + ",\"sha\":\"a\",\"sha\":\"a\"}", false, "duplicate field `sha`"},
      {"{\"photo\":" + photo + ",\"sha\":null,\"sha\":\"a\"}", false, "duplicate field `sha`"},
      {"{\"photo\":" + photo + ",\"\\u0073ha\":null,\"sha\":null}", false, "duplicate field `sha`"},
      {"{\"sha\":\"a\",\"phash\":1}", false, "missing field `photo`"},
      {"{\"photo\":" + photo_with("preview", "") + "}", false, "missing field `preview`"},
      {R"({"photo":{"size":1}})", false, "missing field `path`"},  // the first missing, in field order
      {"{\"photo\":" + photo_with("path", "") + "}", false, "missing field `path`"},
      {"{\"photo\":" + photo_with("blur", "") + "}", true, ""},
      {"{\"photo\":" + photo_with("kind", "") + "}", true, ""},
      {"{\"photo\":" + photo_array + "}", true, ""},
      {R"({"photo":["/p/a.jpg","a.jpg",10,4,3,5,1.5,"/p/a.jpg"]})", false, "struct Photo with 9 elements"},
      {R"({"photo":["/p/a.jpg","a.jpg",10,4,3,5,1.5,"/p/a.jpg",null,1]})", false, "struct Photo with 9 elements"},
      {R"({"photo":[]})", false, "struct Photo with 9 elements"},
      {"[" + photo_array + ",\"ab\",7]", true, ""},
      {"[" + photo_array + ",null]", false, "struct Record with 3 elements"},
      {"[" + photo_array + ",null,null,null]", false, "struct Record with 3 elements"},
      {R"("a record")", false, "expected struct Record"},
      {"null", false, "expected struct Record"},
      {R"({"photo":"x"})", false, "expected struct Photo"},
      {R"({"photo":7})", false, "expected struct Photo"},
      {"{\"photo\":" + photo_with("width", "4294967295") + "}", true, ""},
      {"{\"photo\":" + photo_with("width", "4294967296") + "}", false, ""},
      {"{\"photo\":" + photo_with("height", "-1") + "}", false, ""},
      {"{\"photo\":" + photo_with("size", "18446744073709551615") + "}", true, ""},
      {"{\"photo\":" + photo_with("size", "18446744073709551616") + "}", false, ""},
      {"{\"photo\":" + photo_with("size", "-1") + "}", false, ""},
      {"{\"photo\":" + photo_with("size", "10.0") + "}", false, ""},
      {"{\"photo\":" + photo_with("size", "1e1") + "}", false, ""},
      {"{\"photo\":" + photo_with("size", "\"10\"") + "}", false, ""},
      {"{\"photo\":" + photo_with("taken", "-9223372036854775808") + "}", true, ""},
      {"{\"photo\":" + photo_with("taken", "9223372036854775808") + "}", false, ""},
      {"{\"photo\":" + photo_with("taken", "null") + "}", false, ""},
      {"{\"photo\":" + photo_with("blur", "3") + "}", true, ""},
      {"{\"photo\":" + photo_with("blur", "-2.5e-3") + "}", true, ""},
      {"{\"photo\":" + photo_with("blur", "\"1\"") + "}", false, ""},
      {"{\"photo\":" + photo_with("blur", "true") + "}", false, ""},
      {"{\"photo\":" + photo_with("kind", "5") + "}", false, ""},
      {"{\"photo\":" + photo_with("path", "null") + "}", false, ""},
      {"{\"photo\":" + photo_with("width", "0") + "}", true, ""},  // zero dimensions are fine
      {"{\"photo\":" + photo + ",\"sha\":7}", false, ""},
      {"{\"photo\":" + photo + ",\"phash\":18446744073709551616}", false, ""},
      {"{\"photo\":" + photo + ",\"phash\":-1}", false, ""},
      {"{\"photo\":" + photo + ",\"sha\":\"not hex at all\"}", true, ""},  // no form check on sha
      {"{\"photo\":" + photo + ",}", false, ""},
      {"{\"photo\":" + photo, false, ""},
      {"{\"photo\":" + photo + "} x", false, ""},
  };
  for (const auto& c : cases) {
    auto r = read_record(c.text);
    // On a mismatch the input is printed, and the error too if the read failed.
    EXPECT_EQ(r.has_value(), c.ok) << c.text << (r ? "" : " -> " + r.error());
    if (!r && !c.error_part.empty()) {
      EXPECT_NE(r.error().find(c.error_part), std::string::npos) << r.error();
    }
  }
}

TEST(RecordsRead, MissingOptionalsReadAsAbsentAndArraysMatchObjects) {
  auto obj = read_record("{\"photo\":" + photo_with("kind", "") + "}");
  ASSERT_TRUE(obj);
  EXPECT_EQ(obj->sha, std::nullopt);
  EXPECT_EQ(obj->phash, std::nullopt);
  EXPECT_EQ(obj->photo.kind, std::nullopt);
  auto no_blur = read_record("{\"photo\":" + photo_with("blur", "") + "}");
  ASSERT_TRUE(no_blur);
  EXPECT_EQ(no_blur->photo.blur, std::nullopt);
  // The array form with nulls must equal the object form with those members left out.
  auto arr = read_record(R"([["/p/a.jpg","a.jpg",10,4,3,5,1.5,"/p/a.jpg",null],null,null])");
  ASSERT_TRUE(arr);
  EXPECT_EQ(*arr, *obj);
  // Drops the photo's closing brace so an unknown member goes inside the photo, then adds another
  // unknown member at the record level; both are skipped.
  auto extra = read_record("{\"photo\":" + photo_with("kind", "").substr(0, photo_with("kind", "").size() - 1) +
                           ",\"more\":[1,2]},\"zzz\":{}}");
  ASSERT_TRUE(extra);
  EXPECT_EQ(*extra, *obj);
}

}  // namespace
}  // namespace tavrek

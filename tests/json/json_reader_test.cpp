/*
 * Checks the JSON writer's string escaping and number forms, and the Reader: unescaping strings,
 * integer ranges and forms, and walking or skipping nested containers, including bad syntax and
 * unclosed deep nesting.
 */
#include "json/json_reader.h"

#include <gtest/gtest.h>

#include "json/json_writer.h"

namespace tavrek::json {
namespace {

TEST(JsonWriter, EscapesOnlyWhatJsonRequires) {
  struct Case { std::string in, out; };
  const Case cases[] = {
      {"plain", R"("plain")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"/x/é", "\"/x/é\""},
      {std::string("\b\t\n\f\r", 5), R"("\b\t\n\f\r")"},
      {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"\x7f", "\"\x7f\""},
  };
  for (const auto& c : cases) EXPECT_EQ(string_literal(c.in), c.out) << c.in;
}

TEST(JsonWriter, NumbersAndMembers) {
  std::string out;
  Writer w(out);
  w.begin_object();
  w.key("a"); w.u64(UINT64_MAX);
  w.key("b"); w.i64(-5);
  w.key("c"); w.f64(0.1);
  // Infinity has no JSON form and is written as null.
  w.key("d"); w.f64(1.0 / 0.0);
  w.key("e"); w.begin_array(); w.u64(1); w.null(); w.end_array();
  w.end_object();
  EXPECT_EQ(out, R"({"a":18446744073709551615,"b":-5,"c":0.1,"d":null,"e":[1,null]})");
}

TEST(JsonReader, StringsUnescapeAndRejectBadForms) {
  Reader ok(R"("a\u00e9\ud83d\ude00\/\n")");
  auto s = ok.read_string();
  ASSERT_TRUE(s);
  EXPECT_EQ(*s, "aé😀/\n");
  // A lone high surrogate becomes U+FFFD followed by the next character; it is not an error.
  Reader lone(R"("\ud800x")");
  EXPECT_EQ(*lone.read_string(), "\xEF\xBF\xBDx");
  for (const char* bad : {"\"abc", "\"\\x\"", "\"a\x01\"", "\"\\u12\""}) {
    Reader r(bad);
    EXPECT_FALSE(r.read_string()) << bad;
  }
}

TEST(JsonReader, IntegerRangesAndForms) {
  struct Case { const char* text; bool u64_ok, u32_ok, i64_ok; };
  const Case cases[] = {
      {"0", true, true, true},
      {"4294967295", true, true, true},
      {"4294967296", true, false, true},
      {"18446744073709551615", true, false, false},
      {"18446744073709551616", false, false, false},
      {"-1", false, false, true},
      {"-9223372036854775808", false, false, true},
      {"-9223372036854775809", false, false, false},
      {"1.0", false, false, false},
      {"1e3", false, false, false},
      {"01", false, false, false},
  };
  for (const auto& c : cases) {
    // A case passes only if finish also succeeds, so reading 1 from "1.0" and leaving the rest
    // does not count as success.
    auto whole = [&](auto read) {
      Reader r(c.text);
      return read(r).has_value() && r.finish().has_value();
    };
    EXPECT_EQ(whole([](Reader& r) { return r.read_u64(); }), c.u64_ok) << c.text;
    EXPECT_EQ(whole([](Reader& r) { return r.read_u32(); }), c.u32_ok) << c.text;
    EXPECT_EQ(whole([](Reader& r) { return r.read_i64(); }), c.i64_ok) << c.text;
  }
}

TEST(JsonReader, WalksNestedContainersAndSkips) {
  Reader r(R"( {"x": [1, {"y": null}, "s"], "z": true, "w": {}} )");
  ASSERT_TRUE(r.begin_object());
  std::vector<std::string> keys;
  while (true) {
    auto k = r.next_key();
    ASSERT_TRUE(k);
    // next_key gives an error, a key, or an empty optional at the object's end, so the loop stops
    // on the inner empty optional.
    if (!*k) break;
    keys.push_back(**k);
    // Each member's value, nested containers included, is skipped without being read.
    ASSERT_TRUE(r.skip_value());
  }
  EXPECT_TRUE(r.finish());
  EXPECT_EQ(keys, (std::vector<std::string>{"x", "z", "w"}));

  // 300 opening brackets that are never closed must fail.
  const std::string too_deep(300, '[');
  for (std::string_view bad : {std::string_view("{\"a\":1,}"), std::string_view("[1,]"), std::string_view("{\"a\" 1}"),
                               std::string_view("[1 2]"), std::string_view("{"), std::string_view("["),
                               std::string_view("nul"), std::string_view(too_deep)}) {
    Reader b(bad);
    EXPECT_FALSE(b.skip_value() && b.finish()) << bad;
  }
}

}  // namespace
}  // namespace tavrek::json

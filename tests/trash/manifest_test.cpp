/*
 * Checks the trash manifest format. serialize_manifest writes an indented JSON array of entries.
 * parse_manifest reads entries written either as objects or as arrays, rejects malformed shapes,
 * and names the entry struct in its error text.
 */
#include "trash/manifest.h"

#include <gtest/gtest.h>

namespace tavrek {
namespace {

TEST(Manifest, WritesTheIndentedForm) {
  EXPECT_EQ(serialize_manifest({}), "[]");
  // Backslashes and quotes are escaped, non-ASCII bytes pass through unchanged, and an absent
  // preview is written as null.
  EXPECT_EQ(serialize_manifest({{"C:\\p\\a \"b\".jpg", "0_a.jpg", std::nullopt}, {"/é/x", "1_x", "/pv.jpg"}}),
            "[\n"
            "  {\n"
            "    \"original\": \"C:\\\\p\\\\a \\\"b\\\".jpg\",\n"
            "    \"stored\": \"0_a.jpg\",\n"
            "    \"preview\": null\n"
            "  },\n"
            "  {\n"
            "    \"original\": \"/é/x\",\n"
            "    \"stored\": \"1_x\",\n"
            "    \"preview\": \"/pv.jpg\"\n"
            "  }\n"
            "]");
}

TEST(Manifest, ReadsBothFormsAndRejectsBadShapes) {
  const std::vector<ManifestEntry> want = {{"/a", "0_a", std::nullopt}, {"/b", "1_b", "/p"}, {"/c", "2_c", std::nullopt}};
  // Object entries may list their keys in any order and carry unknown keys; array entries have two
  // or three elements, with the optional third being the preview.
  auto ok = parse_manifest(R"([{"stored":"0_a","original":"/a","extra":[1,{}]},)"
                           R"(["/b","1_b","/p"],["/c","2_c"]])");
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(*ok, want);
  EXPECT_EQ(parse_manifest(serialize_manifest(want)), want);
  EXPECT_EQ(parse_manifest(R"([{"original":"/a","stored":"s","preview":null}])")->at(0).preview, std::nullopt);

  // Each must fail: a top-level object, a missing or repeated key, an array entry of one or four
  // elements, a non-string field, a bare string entry, and text after the array.
  const char* bad[] = {
      R"({})",
      R"([{"original":"/a"}])",
      R"([{"stored":"s"}])",
      R"([{"original":"/a","original":"/b","stored":"s"}])",
      R"([{"original":"/a","stored":"s","preview":null,"preview":"/p"}])",
      R"([["/a"]])",
      R"([["/a","s","/p","x"]])",
      R"([{"original":1,"stored":"s"}])",
      R"(["x"])",
      R"([] [])",
  };
  for (const char* text : bad) EXPECT_FALSE(parse_manifest(text)) << text;
  EXPECT_NE(parse_manifest(R"([["/a"]])").error().find("struct ManifestEntry with 3 elements"), std::string::npos);
  EXPECT_NE(parse_manifest(R"([5])").error().find("struct ManifestEntry"), std::string::npos);
}

}  // namespace
}  // namespace tavrek

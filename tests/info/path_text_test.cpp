/*
 * Checks that repair_utf8 puts U+FFFD in place of ill-formed UTF-8 and keeps valid text, that
 * is_valid_utf8 agrees with it, and that name_text repairs a path's last component; also checks
 * lower_extension and the photo-kind tests on file names.
 */
#include "info/path_text.h"

#include <gtest/gtest.h>

#include "walk/photo_files.h"

namespace tavrek {
namespace {

TEST(PathText, ValidTextIsKeptAndIllFormedBytesBecomeReplacementCharacters) {
  struct Case {
    std::string in, out;
  };
  // U+FFFD, the replacement character, encoded in UTF-8.
  const std::string fffd = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"/photos/été/IMG_0001.JPG", "/photos/été/IMG_0001.JPG"},
      {"/a/\xFF.jpg", "/a/" + fffd + ".jpg"},
      {"\xED\xA0\x80", fffd + fffd + fffd},          // an encoded surrogate is ill-formed
      {"\xE2\x82", fffd},                            // a truncated sequence is one replacement
      {"\xC0\xAF", fffd + fffd},                     // overlong
      {"\xF0\x9F\x93\xB7", "\xF0\x9F\x93\xB7"},     // four-byte sequence
  };
  for (const auto& c : cases) {
    EXPECT_EQ(repair_utf8(c.in), c.out) << c.in;
    // Text is valid exactly when repairing it changes nothing.
    EXPECT_EQ(is_valid_utf8(c.in), c.in == c.out) << c.in;
  }
  EXPECT_EQ(name_text("/a/b/\xFFx.png"), fffd + "x.png");
  // The root has no last component, so its name is empty.
  EXPECT_EQ(name_text("/"), "");
}

TEST(PhotoFiles, ExtensionsAndKinds) {
  EXPECT_EQ(lower_extension("IMG_0001.JPG"), "jpg");
  EXPECT_EQ(lower_extension("a.b.jpeg"), "jpeg");
  // A trailing dot gives an empty extension; a leading dot alone, no dot at all, or an extension
  // that is not valid text give nullopt.
  EXPECT_EQ(lower_extension("photo."), "");
  EXPECT_EQ(lower_extension(".jpg"), std::nullopt);
  EXPECT_EQ(lower_extension("photo"), std::nullopt);
  EXPECT_EQ(lower_extension("x.\xFF"), std::nullopt);
  EXPECT_TRUE(is_photo_file("scan.Tiff"));
  EXPECT_FALSE(is_photo_file("photo.jpg.txt"));
  EXPECT_FALSE(is_photo_file(".jpg"));
  // jfif is not in the list of photo extensions.
  EXPECT_FALSE(is_photo_file("x.jfif"));
  EXPECT_TRUE(is_raw_file("shot.CR3"));
  EXPECT_FALSE(is_raw_file("shot.jpg"));
  EXPECT_TRUE(is_heif_file("shot.HEIC"));
  EXPECT_TRUE(is_photo_file("shot.avif"));
  EXPECT_FALSE(is_heif_file("shot.avif"));
  EXPECT_FALSE(is_raw_file("shot.avif"));
}

}  // namespace
}  // namespace tavrek

/*
 * Tables of paths check the name-only tests of photo_files: whether a path names a photo, raw or
 * HEIF file, and its lowercased extension. They also check whether a path names a library or
 * application bundle, and whether it or any folder above it is one. Mixed-case rows expect the
 * same result as lowercase ones.
 */
#include "walk/photo_files.h"

#include <gtest/gtest.h>

namespace tavrek {
namespace {

TEST(PhotoFileFilters, ExtensionsAndKinds) {
  // ext is nullopt when the last component has no dot after its first character, and the empty
  // string when it ends in a dot.
  struct Case { const char* path; bool photo, raw, heif; std::optional<std::string> ext; };
  const Case cases[] = {
      {"/p/IMG_0001.JPG", true, false, false, "jpg"},
      {"/p/a.b.jpeg", true, false, false, "jpeg"},
      {"/p/scan.Tiff", true, false, false, "tiff"},
      {"/p/shot.CR3", true, true, false, "cr3"},
      {"/p/shot.HEIC", true, false, true, "heic"},
      {"/p/x.heif", true, false, true, "heif"},
      {"/p/shot.avif", true, false, false, "avif"},
      {"/p/d.dng", true, true, false, "dng"},
      {"/p/d.Pef", true, true, false, "pef"},
      {"/p/.jpg", false, false, false, std::nullopt},
      {"/p/photo.", false, false, false, ""},
      {"/p/photo", false, false, false, std::nullopt},
      {"/p/photo.jpg.txt", false, false, false, "txt"},
      {"/p/x.jpe", false, false, false, "jpe"},
      {"/p/x.jfif", false, false, false, "jfif"},
      {"/p/x.psd", false, false, false, "psd"},
      {"/p/x.JPEGG", false, false, false, "jpegg"},
      {"/p.d/photo", false, false, false, std::nullopt},  // a dot in a folder is no extension
      {"/p/x.j\xFFg", false, false, false, std::nullopt},
      {"rel.png", true, false, false, "png"},
  };
  for (const auto& c : cases) {
    // Raw and HEIF kinds are each also photos, while jpe, jfif and psd yield an extension yet
    // count as no photo.
    EXPECT_EQ(is_photo_file(c.path), c.photo) << c.path;
    EXPECT_EQ(is_raw_file(c.path), c.raw) << c.path;
    EXPECT_EQ(is_heif_file(c.path), c.heif) << c.path;
    EXPECT_EQ(lower_extension(c.path), c.ext) << c.path;
  }
}

TEST(PhotoFileFilters, BundleNames) {
  // Only the last component's suffix counts, even with nothing before the dot; a trailing
  // separator or single dot is skipped to find it, while .. leaves none.
  struct Case { const char* path; bool bundle; };
  const Case cases[] = {
      {"/p/Photos Library.photoslibrary", true},
      {"/p/Old.PhotoLibrary", true},
      {"/p/A.aplibrary", true},
      {"/p/B.migratedaplibrary", true},
      {"/p/Catalog Previews.lrdata", true},
      {"/p/Tools.APP", true},
      {"/p/.app", true},
      {"/p/Tools.APP/", true},   // a trailing separator still names the folder
      {"/p/Tools.app/.", true},
      {"/p/app", false},
      {"/p/apps", false},
      {"/p/x.application", false},
      {"/p/Tools.app/..", false},  // no last component
      {"/", false},
      {"", false},
      {"/p/\xFF.app", true},
  };
  for (const auto& c : cases) EXPECT_EQ(is_library_bundle(c.path), c.bundle) << c.path;
}

TEST(PhotoFileFilters, AncestorsOfAFolderAreTestedUpToTheRoot) {
  // A relative path is judged by its own components only, so x/y is outside and
  // Lib.photoslibrary/x inside.
  struct Case { const char* path; bool inside; };
  const Case cases[] = {
      {"/home/u/Pictures", false},
      {"/home/u/Pictures/Lib.photoslibrary", true},
      {"/home/u/Lib.PHOTOSLIBRARY/originals/2020", true},
      {"/home/u/Lib.photoslibrary/originals/", true},
      {"/Apps.app/x", true},
      {"Lib.photoslibrary/x", true},
      {"x/y", false},
  };
  for (const auto& c : cases) EXPECT_EQ(lies_in_library_bundle(c.path), c.inside) << c.path;
}

}  // namespace
}  // namespace tavrek

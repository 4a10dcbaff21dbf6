/*
 * Classifies paths by their bytes alone: photo extensions, RAW and HEIF extensions, and
 * photo-library or application bundle suffixes. trim_tail and last_component first drop trailing
 * separators and "." components, so every test sees the real last name. is_photo_name lower-cases
 * into a small buffer for the walk's inner loop. lower_extension builds a checked, lower-cased
 * string for the RAW and HEIF tests. lies_in_library_bundle climbs lexical parents through
 * parent_of, testing each as a bundle.
 */
#include "walk/photo_files.h"

#include <algorithm>
#include <array>

#include "info/path_text.h"

namespace tavrek {
namespace {

// Kept in lower case, and none is longer than four bytes; is_photo_name rejects longer extensions
// before copying on that basis.
constexpr std::array<std::string_view, 9> kOther = {"jpg", "jpeg", "png", "gif", "bmp",
                                                    "tif", "tiff", "webp", "avif"};
constexpr std::array<std::string_view, 12> kRaw = {"dng", "arw", "sr2", "srf", "cr2", "cr3",
                                                   "nef", "nrw", "orf", "rw2", "raf", "pef"};
constexpr std::array<std::string_view, 2> kHeif = {"heic", "heif"};
// Each suffix carries its leading dot, so "photoslibrary" alone does not match, while
// ".photoslibrary" does.
constexpr std::array<std::string_view, 6> kBundleSuffixes = {".photoslibrary", ".photolibrary", ".aplibrary",
                                                             ".migratedaplibrary", ".lrdata", ".app"};

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& list, const std::optional<std::string>& ext) {
  // A missing extension never matches, whatever the list.
  return ext && std::find(list.begin(), list.end(), *ext) != list.end();
}

void ascii_lower(std::string& s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
}

// Drops trailing separators and trailing "." components, keeping a lone root.
std::string_view trim_tail(std::string_view p) {
  // Example: "a/b/./" loses its "/" to give "a/b/.", then its "." to give "a/b/", and the next
  // round gives "a/b". "/." ends as "/", and "." alone ends empty.
  while (true) {
    while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
    if (p == ".") return {};
    if (p.size() >= 2 && p.ends_with("/.")) {
      p.remove_suffix(1);
      continue;
    }
    return p;
  }
}

// The lexical parent: the path without its last component; none at the root or
// at the empty path.
std::optional<std::string_view> parent_of(std::string_view p) {
  p = trim_tail(p);
  if (p.empty() || p == "/") return std::nullopt;
  const auto slash = p.rfind('/');
  // An empty view stands for the start of a relative path, so "a" has "" as its parent. The next
  // call on "" gives none and ends the climb.
  if (slash == std::string_view::npos) return std::string_view{};
  if (slash == 0) return p.substr(0, 1);
  // Separators before the cut are trimmed too, so "a//b" gives "a".
  return trim_tail(p.substr(0, slash));
}

}  // namespace

std::optional<std::string_view> last_component(std::string_view path) {
  const std::string_view p = trim_tail(path);
  if (p.empty() || p == "/") return std::nullopt;
  const auto slash = p.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? p : p.substr(slash + 1);
  // The name ".." would point at a folder other than the one the path names, so it counts as no
  // name.
  if (name == "..") return std::nullopt;
  return name;
}

std::optional<std::string> lower_extension(const std::filesystem::path& path) {
  const auto name = last_component(path.native());
  if (!name) return std::nullopt;
  const auto dot = name->rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  std::string ext(name->substr(dot + 1));
  // A name whose extension is not valid UTF-8 has none, so is_raw_file and is_heif_file are false
  // for it.
  if (!is_valid_utf8(ext)) return std::nullopt;
  ascii_lower(ext);
  return ext;
}

bool is_photo_name(std::string_view name) {
  // The longest photo extension has four letters; anything longer cannot match,
  // so the test needs no allocation.
  const auto dot = name.rfind('.');
  // Example: "x.jpeg" has its dot at 1 and size 6, giving a 4-byte extension that passes. "photo."
  // gives 0 bytes, which matches no list entry.
  if (dot == std::string_view::npos || dot == 0 || name.size() - dot - 1 > 4) return false;
  // The buffer is not terminated; only its first n bytes are read, through the view below.
  char ext[4];
  const std::size_t n = name.size() - dot - 1;
  for (std::size_t i = 0; i < n; ++i) {
    const char c = name[dot + 1 + i];
    ext[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  const std::string_view e(ext, n);
  // The lambda is generic because the three lists are arrays of different sizes.
  const auto in = [&](const auto& list) { return std::find(list.begin(), list.end(), e) != list.end(); };
  return in(kOther) || in(kRaw) || in(kHeif);
}

bool is_photo_file(const std::filesystem::path& path) {
  const auto name = last_component(path.native());
  return name && is_photo_name(*name);
}

bool is_raw_file(const std::filesystem::path& path) { return listed(kRaw, lower_extension(path)); }

bool is_heif_file(const std::filesystem::path& path) { return listed(kHeif, lower_extension(path)); }

bool is_library_bundle_name(std::string_view name) {
  // Every suffix is ASCII, so comparing the raw bytes of the name's end, ASCII
  // lower-cased, is the same as comparing its repaired text.
  return std::any_of(kBundleSuffixes.begin(), kBundleSuffixes.end(), [&](std::string_view s) {
    if (name.size() < s.size()) return false;
    const std::string_view tail = name.substr(name.size() - s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
      const char c = tail[i];
      // Only the name's bytes are lower-cased; the suffixes are lower case already.
      if (((c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c) != s[i]) return false;
    }
    return true;
  });
}

bool is_library_bundle(const std::filesystem::path& path) {
  const auto name = last_component(path.native());
  return name && is_library_bundle_name(*name);
}

bool lies_in_library_bundle(const std::filesystem::path& path) {
  std::optional<std::string_view> p = path.native();
  // Example: "/x/L.photoslibrary/a" is tested as itself, then as "/x/L.photoslibrary", which
  // matches. For "a/b" the tests run on "a/b", "a" and "", where "" never matches.
  while (p) {
    if (is_library_bundle(std::filesystem::path(*p))) return true;
    p = parent_of(*p);
  }
  return false;
}

}  // namespace tavrek

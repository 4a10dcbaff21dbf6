/*
 * Maps a file name to a content type by its extension. One table covers the page's own files and
 * one the photos served to it. Matching ignores case, so "IMG.JPG" finds ".jpg". A name whose
 * extension is in neither table gets application/octet-stream.
 */
#include "shell/content_types.h"

#include <span>

namespace tavrek {

namespace {

struct Type {
  std::string_view ext;
  std::string_view type;
};

constexpr Type kPageTypes[] = {
    {".html", "text/html"},        {".js", "text/javascript"}, {".mjs", "text/javascript"},
    {".css", "text/css"},          {".woff2", "font/woff2"},   {".woff", "font/woff"},
    {".json", "application/json"}, {".svg", "image/svg+xml"},  {".png", "image/png"},
    {".ico", "image/x-icon"},      {".txt", "text/plain"},
};

constexpr Type kImageTypes[] = {
    {".jpg", "image/jpeg"},  {".jpeg", "image/jpeg"}, {".png", "image/png"},  {".gif", "image/gif"},
    {".webp", "image/webp"}, {".bmp", "image/bmp"},   {".tif", "image/tiff"}, {".tiff", "image/tiff"},
    {".heic", "image/heic"}, {".heif", "image/heif"}, {".avif", "image/avif"},
};

// Compares the last suffix.size() characters of s against suffix. A name shorter than the suffix
// never matches.
bool ends_with_ci(std::string_view s, std::string_view suffix) {
  if (s.size() < suffix.size()) return false;
  s.remove_prefix(s.size() - suffix.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    // Only ASCII capitals are folded to lowercase. The table extensions are lowercase already, so
    // only the name side needs folding.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

std::string_view lookup(std::span<const Type> types, std::string_view name) {
  // The scan follows table order and the first match wins. "a.mjs" matches ".js" before ".mjs",
  // which gives the same type.
  for (const Type& t : types)
    if (ends_with_ci(name, t.ext)) return t.type;
  return "application/octet-stream";
}

}  // namespace

std::string_view page_content_type_for(std::string_view key) { return lookup(kPageTypes, key); }

std::string_view image_content_type_for(std::string_view path) { return lookup(kImageTypes, path); }

}  // namespace tavrek
